/*
 * Checks the rules for single names and for paths as tables of input and expected result: which
 * names are accepted, which extensions count as drawings or mind maps, which names stay out of
 * sight, and how a listing is ordered. Refusal messages are compared whole, so a change of
 * wording, quoting or escaping fails here too. The tests create no files and share no state, so
 * rows can be added in any order.
 */
#include "vault/names.h"

#include <gtest/gtest.h>

namespace vellumix::vault {
namespace {

TEST(ValidNameTest, Table) {
  struct Case {
    std::string name;
    std::string want;  // "" when valid
  };
  // Both the whole name and the part before the extension are judged: "plan .excalidraw" fails for
  // the space before its dot. "con.excalidraw" is reserved but "con.tar.gz" is not, so a match on
  // everything before the first dot would refuse too much. Control characters are expected in
  // escaped form, as the raw strings show.
  const Case cases[] = {
      {"", R"(invalid name "")"},
      {".", R"(invalid name ".")"},
      {"..", R"(invalid name "..")"},
      {"a/b", R"(name "a/b" contains a character Windows does not allow)"},
      {"a\\b", R"(name "a\\b" contains a character Windows does not allow)"},
      {"a:b", R"(name "a:b" contains a character Windows does not allow)"},
      {"a*", R"(name "a*" contains a character Windows does not allow)"},
      {"a?", R"(name "a?" contains a character Windows does not allow)"},
      {"a\"", R"(name "a\"" contains a character Windows does not allow)"},
      {"a<", R"(name "a<" contains a character Windows does not allow)"},
      {"a>", R"(name "a>" contains a character Windows does not allow)"},
      {"a|", R"(name "a|" contains a character Windows does not allow)"},
      {"trail ", R"(name "trail " may not end with a space or a dot)"},
      {"trail.", R"(name "trail." may not end with a space or a dot)"},
      {"plan .excalidraw", R"(name "plan .excalidraw" may not end with a space or a dot)"},
      {"plan..excalidraw", R"(name "plan..excalidraw" may not end with a space or a dot)"},
      {"tab\there", R"(name "tab\there" contains a control character)"},
      {"line\nbreak", R"(name "line\nbreak" contains a control character)"},
      {"a\x01" "b", R"(name "a\x01b" contains a control character)"},
      {"con", R"(name "con" is reserved on Windows)"},
      {"CON", R"(name "CON" is reserved on Windows)"},
      {"con.excalidraw", R"(name "con.excalidraw" is reserved on Windows)"},
      {"Aux.smm", R"(name "Aux.smm" is reserved on Windows)"},
      {"com3", R"(name "com3" is reserved on Windows)"},
      {"lpt7.txt", R"(name "lpt7.txt" is reserved on Windows)"},
      // The first failing test wins.
      {"CON:", R"(name "CON:" contains a character Windows does not allow)"},
      {"CON ", R"(name "CON " may not end with a space or a dot)"},
      // Valid names.
      {"COM0", ""},
      {"COM10", ""},
      {"console", ""},
      {"con.tar.gz", ""},
      {".hidden", ""},
      {".hidden.excalidraw", ""},
      {"计划 第 二 版.excalidraw", ""},
      {"del\x7f", ""},
      {"bad\xff", ""},
  };
  for (const auto& c : cases) {
    auto s = ValidName(c.name);
    if (c.want.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().message();
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_EQ(s.error().message(), c.want);
    }
  }
}

TEST(FileKindTest, Table) {
  struct Case {
    const char* path;
    bool supported, mindmap;
  };
  // Case is ignored and the last extension alone decides, so "a.excalidraw.bak" is unsupported. A
  // dot in a folder name, as in "dir.smm/noext", must not count.
  const Case cases[] = {
      {"x/a.Excalidraw", true, false}, {"b.SMM", true, true},         {"c.mindmap", true, true},
      {"a.excalidraw", true, false},   {"a.excalidraw.bak", false, false}, {"a.json", false, false},
      {"noext", false, false},         {"dir.smm/noext", false, false}, {".excalidraw", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSupportedFile(c.path), c.supported) << c.path;
    EXPECT_EQ(IsMindMap(c.path), c.mindmap) << c.path;
  }
}

TEST(HiddenNameTest, Table) {
  for (const char* hidden : {".vellumix", ".vellumix-", ".vellumix-1234.tmp", ".vellumix-x", "~$lock.excalidraw"}) {
    EXPECT_TRUE(IsHiddenName(hidden)) << hidden;
  }
  // A leading dot alone hides nothing, and ".vellumix" must be the whole name or be followed by
  // "-".
  for (const char* shown : {".vellumix2", ".vellumi", ".git", "vellumix", "a~$"}) {
    EXPECT_FALSE(IsHiddenName(shown)) << shown;
  }
}

TEST(ListingOrderTest, FoldersFirstThenLowerCasedBytes) {
  std::vector<Entry> entries = {
      {.name = "c.MINDMAP"}, {.name = "b-folder", .dir = true}, {.name = "A.excalidraw"},
      {.name = "Zeta", .dir = true}, {.name = "Ärger.excalidraw"}, {.name = "b.smm"},
  };
  SortByListingOrder(entries);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Raw bytes would put "Zeta" before "b-folder"; lower-cased, "b" precedes "z". "Ä" becomes "ä",
  // whose first UTF-8 byte is above all ASCII, so it comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"b-folder", "Zeta", "A.excalidraw", "b.smm",
                                             "c.MINDMAP", "Ärger.excalidraw"}));
  // "İ" becomes "i" plus a combining dot, two bytes growing to three, so a key may be longer than
  // its name.
  EXPECT_EQ(ListingKey("ÄÖÜ İ Σ"), "äöü i̇ σ");
}

TEST(ParentRelTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"a", ""}, {"/a/b/", "a"}, {"a/b/c.excalidraw", "a/b"}, {"//a//", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(parentRel(in), want) << in;
}

}  // namespace
}  // namespace vellumix::vault
