// The recent vaults list: which entries are one vault, its order and limit,
// and its file beside config.json.
#include <gtest/gtest.h>

#include "base/fs.h"
#include "portable/locations.h"
#include "portable/recent.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

// A relative path counts from the folder given to RecentList: with /stick/Vellumix, ../Notes is
// /stick/Notes.
portable::Config Local(std::string rel, std::string abs, std::string last = "") {
  return {.vault_rel = std::move(rel), .vault_abs = std::move(abs), .last_file = std::move(last)};
}

// The password is set on purpose, so that the tests can see it being dropped.
portable::Config Remote(std::string endpoint, std::string path, std::string last = "") {
  return {.last_file = std::move(last),
          .remote_type = "webdav",
          .webdav = portable::WebDAVConfig{.endpoint = std::move(endpoint), .user = "me", .password = "pw", .path = std::move(path)}};
}

TEST(RecentListTest, OneEntryPerVaultNewestFirst) {
  // Each pair names one vault twice, in the forms it can be stored in.
  struct Case {
    const char* what;
    portable::Config first, again;
  } cases[] = {
      {"portable and absolute", Local("../Notes", ""), Local("", "/stick/Notes")},
      {"unclean paths", Local("", "/stick/Notes/"), Local("./../Notes", "")},
      {"endpoint with and without slash", Remote("https://nas:5006/", "/Team"), Remote("https://nas:5006", "Team/")},
  };
  for (const auto& c : cases) {
    portable::RecentList list("/stick/Vellumix");
    list.Note(c.first);
    // Another vault in between pushes the first to second place, so the repeat has to move it back
    // to the front instead of merely finding it there.
    list.Note(Local("", "/other"));
    list.Note(c.again);
    ASSERT_EQ(list.entries().size(), 2u) << c.what;
    portable::Config want = c.again;
    // The list keeps no passwords, so the expected entry must lose its own before the comparison.
    // Apart from that, the newest form replaces the older one whole.
    if (want.webdav) want.webdav->password.clear();
    EXPECT_EQ(list.entries()[0], want) << c.what;
    EXPECT_EQ(list.KeyOf(c.first), list.KeyOf(c.again)) << c.what;
  }

  portable::RecentList list("/stick/Vellumix");
  list.Note(Remote("https://nas", "/A"));
  list.Note(Remote("https://other", "/A"));
  list.Note(Local("", ""));  // no vault: not listed
  EXPECT_EQ(list.entries().size(), 2u) << "the same folder on two servers is two vaults";
  EXPECT_EQ(list.entries()[0].webdav->password, "") << "passwords stay in the credential store";

  // Fifteen vaults on top of the two already listed overflow the limit. With v14 in front and v5
  // at the back, ten remain; v0 to v4 and both remote vaults have dropped off.
  for (int i = 0; i < 15; ++i) list.Note(Local("", "/v" + std::to_string(i)));
  ASSERT_EQ(list.entries().size(), portable::kRecentLimit);
  EXPECT_EQ(list.entries().front().vault_abs, "/v14");
  EXPECT_EQ(list.entries().back().vault_abs, "/v5");
  EXPECT_TRUE(list.Forget(list.KeyOf(Local("", "/v9"))));
  // Forgetting an entry that is already gone reports false and is no error.
  EXPECT_FALSE(list.Forget(list.KeyOf(Local("", "/v9"))));
  EXPECT_EQ(list.Find(list.KeyOf(Local("", "/v9"))), nullptr);
  EXPECT_EQ(list.Find(list.KeyOf(Local("", "/v8")))->vault_abs, "/v8");
}

TEST(RecentListTest, FileBesideConfig) {
  TempDir dir;
  portable::App loc{.data_dir = dir / "userdata", .exe_dir = dir.path()};
  // The App is filled in by hand here, without Locate, so the test makes the data folder itself.
  ASSERT_TRUE(fs::MkdirAll(loc.data_dir, 0755));
  EXPECT_EQ(loc.LoadRecent().value().size(), 0u) << "no file yet";

  portable::RecentList list(loc.exe_dir);
  list.Note(Local("Notes", "", "a.excalidraw"));
  list.Note(Remote("https://nas:5006", "/Team", "plan.excalidraw"));
  ASSERT_TRUE(loc.SaveRecent(list.entries()));
  const std::string text = dir.Read("userdata/recent.json");
  // None of the other values noted above contains these two letters, so a match could only be the
  // password.
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;
  EXPECT_EQ(loc.LoadRecent().value(), list.entries());
  // The exact listing also shows that saving leaves no temporary file behind.
  EXPECT_EQ(fs::ReadDirNames(loc.data_dir).value(), std::vector<std::string>{"recent.json"});

  // A missing or null list reads as empty and unknown members are passed over, while a wrong type
  // or broken JSON is refused.
  struct Case {
    const char* text;
    size_t entries;  // SIZE_MAX: refused
  } cases[] = {
      {R"({})", 0},
      {R"({"vaults":null,"other":1})", 0},
      {R"({"VAULTS":[{"vaultAbs":"/x"}]})", 0},  // the list's own member is matched exactly
      {R"({"vaults":[{"VaultAbs":"/x","unknown":2}]})", 1},
      {R"({"vaults":[{"vaultAbs":5}]})", SIZE_MAX},
      {R"({"vaults":{}})", SIZE_MAX},
      {R"([])", SIZE_MAX},
      {"{", SIZE_MAX},
  };
  for (const auto& c : cases) {
    dir.Write("userdata/recent.json", c.text);
    auto got = loc.LoadRecent();
    // No real list can reach this size, so it can stand for an error.
    if (c.entries == SIZE_MAX) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_TRUE(got.error().message().starts_with("recent.json is damaged: ")) << got.error().message();
    } else {
      ASSERT_TRUE(got) << c.text << ": " << got.error().message();
      EXPECT_EQ(got->size(), c.entries) << c.text;
    }
  }
}

}  // namespace
}  // namespace vellumix::testing
