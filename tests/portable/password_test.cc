/*
 * Checks that a WebDAV password saved through portable::App ends up in the Secret Service and not
 * in config.json, and that Load puts it back into the config. The first two tests need a reachable
 * store and skip themselves when the probe fails. The last one needs the opposite, so it starts
 * this same test program again with a session bus address that leads nowhere and judges it by its
 * exit status.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "base/fs.h"
#include "portable/locations.h"
#include "portable/password_store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vellumix::testing {
namespace {

constexpr const char* kChildFlag = "VX_PASSWORD_TEST_CHILD";

class PasswordTest : public ::testing::Test {
 protected:
  PasswordTest() {
    loc_.data_dir = dir_.path();
    loc_.exe_dir = dir_.path();
  }
  // Empty when the Secret Service answers.
  static std::string StoreMissing() {
    // An item that does not exist is a successful lookup with an empty value, so an error here
    // means the store itself could not be asked.
    auto probe = portable::SecretLookup("probe", "probe");
    return probe ? "" : probe.error().message();
  }

  TempDir dir_;
  portable::App loc_;
};

TEST_F(PasswordTest, PasswordGoesToTheStoreAndNeverIntoTheFile) {
  if (auto why = StoreMissing(); !why.empty()) {
    GTEST_SKIP() << "no Secret Service on the session bus (" << why
                 << "); scripts/test.sh runs the tests inside one";
  }
  portable::Config c;
  loc_.SetWebDAVVault(c, {.endpoint = "https://nas.test:5006", .user = "anna", .password = "pa\"ss", .path = "/v"});
  ASSERT_TRUE(loc_.Save(c));
  std::string text = dir_.Read("config.json");
  EXPECT_NE(text.find("\"password\": \"\""), std::string::npos) << text;
  // Searched in its JSON-escaped form, since the quote in the password would be written to the
  // file with a backslash before it.
  EXPECT_EQ(text.find("pa\\\"ss"), std::string::npos) << text;
  EXPECT_EQ(portable::SecretLookup("https://nas.test:5006", "anna").value(), "pa\"ss");
  EXPECT_EQ(portable::SecretLookup("https://nas.test:5006", "bob").value(), "") << "one item per user";
  // The file holds an empty password at this point, so the value has to come from the store.
  EXPECT_EQ(loc_.Load().value().webdav->password, "pa\"ss");
}

TEST_F(PasswordTest, PasswordOfAnOlderFileMovesToTheStore) {
  if (auto why = StoreMissing(); !why.empty()) {
    GTEST_SKIP() << "no Secret Service on the session bus (" << why
                 << "); scripts/test.sh runs the tests inside one";
  }
  dir_.Write("config.json", R"({"schemaVersion":1,"remoteType":"webdav","webdav":{"endpoint":"https://old.test","user":"u","password":"from-file","path":"/"}})");
  auto c = loc_.Load();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->webdav->password, "from-file");
  // Reading alone moves it; nothing writes it back.
  EXPECT_EQ(dir_.Read("config.json").find("from-file"), std::string::npos);
  // The loaded config carries the password in memory, so saving it again must blank it once more.
  ASSERT_TRUE(loc_.Save(*c));
  EXPECT_EQ(dir_.Read("config.json").find("from-file"), std::string::npos);
  EXPECT_EQ(portable::SecretLookup("https://old.test", "u").value(), "from-file");
}

// Without a reachable store the password stays in memory for this run: the
// check runs in a child process whose session bus address leads nowhere.
TEST_F(PasswordTest, WithoutAStoreThePasswordIsKeptForThisRunOnly) {
  // The body runs in two roles: without the flag it is the parent, which starts the child and
  // returns; with the flag it goes on to the checks below.
  if (!getenv(kChildFlag)) {
    std::string exe = fs::ExecutablePath().value();
    std::string filter = "--gtest_filter=PasswordTest.WithoutAStoreThePasswordIsKeptForThisRunOnly";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    // This list replaces the whole environment, so the real bus address and home folder do not
    // reach the child. The strings must outlive the spawn call, because env holds pointers into
    // them.
    std::vector<std::string> env_text = {std::string(kChildFlag) + "=1",
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                                         "HOME=" + dir_.path(), "PATH=/usr/bin:/bin"};
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so both parts are needed; gtest exits with 0
    // when no check failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
    return;
  }
  TempDir dir;
  portable::App loc{.data_dir = dir.path(), .exe_dir = dir.path()};
  portable::Config c;
  loc.SetWebDAVVault(c, {.endpoint = "https://nas.test", .user = "anna", .password = "secret", .path = "/v"});
  LogCapture log;
  ASSERT_TRUE(loc.Save(c));
  // The second save meets the same missing store and must not repeat the message.
  ASSERT_TRUE(loc.Save(c));
  EXPECT_EQ(dir.Read("config.json").find("secret"), std::string::npos);
  std::string text = log.Text();
  size_t first = text.find("it is kept for this run only and will not be remembered");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(first, text.rfind("it is kept for this run only and will not be remembered")) << "logged once";
  EXPECT_EQ(loc.Load().value().webdav->password, "secret");
}

}  // namespace
}  // namespace vellumix::testing
