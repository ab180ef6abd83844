#include "portable/password_store.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/log.h"
#include "base/process.h"

// The Secret Service is reached through libsecret's own secret-tool: the
// library's worker threads would otherwise live inside this process, and the
// password travels on the tool's standard input, never on its command line.
namespace vellumix::portable {
namespace {

constexpr const char* kService = "vellumix-webdav";

Error ToolError(const Result<ProgramOutput>& run) {
  if (!run) return run.error();
  std::string text = run->err;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) text = "secret-tool exited with status " + std::to_string(run->exit_code);
  return Error(text);
}

using Key = std::pair<std::string, std::string>;

// What this run has stored or could not store, so that repeated config
// writes neither ask the store again nor lose a password it refused.
std::mutex memory_mu;
std::map<Key, std::string> memory;  // guarded by memory_mu

}  // namespace

Status SecretStore(const std::string& endpoint, const std::string& user,
                   const std::string& password) {
  auto run = RunProgram({"secret-tool", "store", "--label=Vellumix WebDAV " + user + " @ " + endpoint,
                         "service", kService, "endpoint", endpoint, "user", user},
                        password);
  if (!run || run->exit_code != 0) return Fail(ToolError(run));
  return Ok();
}

Result<std::string> SecretLookup(const std::string& endpoint, const std::string& user) {
  auto run = RunProgram({"secret-tool", "lookup", "service", kService, "endpoint", endpoint, "user", user}, "");
  if (run && run->exit_code == 0) return run->out;
  // Nothing stored: the tool fails without a word.
  if (run && run->exit_code == 1 && run->err.empty()) return std::string();
  return Fail(ToolError(run));
}

void StorePassword(const std::string& endpoint, const std::string& user,
                   const std::string& password) {
  Key key{endpoint, user};
  std::lock_guard lock(memory_mu);
  auto it = memory.find(key);
  if (it != memory.end() && it->second == password) return;
  memory[key] = password;
  if (auto st = SecretStore(endpoint, user, password); !st) {
    Logf("cannot store the WebDAV password in the credential store (%v); it is kept for this run "
         "only and will not be remembered",
         st.error());
  }
}

std::string LookupPassword(const std::string& endpoint, const std::string& user) {
  {
    std::lock_guard lock(memory_mu);
    auto it = memory.find(Key{endpoint, user});
    if (it != memory.end()) return it->second;
  }
  auto secret = SecretLookup(endpoint, user);
  if (!secret) {
    Logf("cannot read the WebDAV password from the credential store: %v", secret.error());
    return "";
  }
  return *secret;
}

}  // namespace vellumix::portable
