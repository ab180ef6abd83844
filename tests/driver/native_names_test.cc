// The page declares what it needs of the native side (web/src/native.js):
// every operation it calls must be one the driver, and so the window, serves,
// and the hooks it sets must be the ones this program calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "base/fs.h"
#include "base/page_hooks.h"

namespace vellumix {
namespace {

// The quoted names inside the array declared as `name` in the page's file.
std::set<std::string> DeclaredNames(const std::string& text, const std::string& name) {
  const size_t start = text.find("export const " + name + " = [");
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos) return {};
  const std::string list = text.substr(start, text.find(']', start) - start);
  std::set<std::string> names;
  const std::regex quoted("\"([A-Za-z_]+)\"");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

std::set<std::string> ServedOperations() {
  std::set<std::string> names;
  FILE* out = ::popen(VX_BRIDGE_EXE " --methods", "r");
  EXPECT_NE(out, nullptr);
  if (!out) return names;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) names.insert(name);
  }
  EXPECT_EQ(::pclose(out), 0);
  return names;
}

TEST(NativeNames, ThePageCallsOnlyServedOperationsAndSetsTheHooksThisProgramCalls) {
  const std::string page = fs::ReadFile(VX_PAGE_NATIVE_JS).value();
  const auto served = ServedOperations();
  ASSERT_FALSE(served.empty());
  const auto used = DeclaredNames(page, "NATIVE_OPERATIONS");
  ASSERT_FALSE(used.empty());
  for (const auto& op : used) EXPECT_TRUE(served.contains(op)) << op << " is not an operation the native side serves";

  std::set<std::string> called;
  for (std::string_view hook : kPageHooks) called.emplace(hook);
  EXPECT_EQ(DeclaredNames(page, "PAGE_HOOKS"), called);
}

}  // namespace
}  // namespace vellumix
