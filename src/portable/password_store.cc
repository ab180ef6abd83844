#include "portable/password_store.h"

#include <libsecret/secret.h>

#include <map>
#include <mutex>
#include <utility>

#include "base/log.h"

namespace vellumix::portable {
namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.vellumix.WebDAV",
      SECRET_SCHEMA_NONE,
      {
          {"endpoint", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

Error TakeGError(GError* err) {
  Error out(err && err->message ? err->message : "credential store failed");
  if (err) g_error_free(err);
  return out;
}

using Key = std::pair<std::string, std::string>;

// What this run has stored or could not store, so that repeated config
// writes neither ask the store again nor lose a password it refused.
std::mutex memory_mu;
std::map<Key, std::string> memory;  // guarded by memory_mu

}  // namespace

Status SecretStore(const std::string& endpoint, const std::string& user,
                   const std::string& password) {
  std::string label = "Vellumix WebDAV " + user + " @ " + endpoint;
  GError* err = nullptr;
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           password.c_str(), nullptr, &err, "endpoint",
                                           endpoint.c_str(), "user", user.c_str(), nullptr);
  if (!ok || err) return Fail(TakeGError(err));
  return Ok();
}

Result<std::string> SecretLookup(const std::string& endpoint, const std::string& user) {
  GError* err = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &err, "endpoint",
                                              endpoint.c_str(), "user", user.c_str(), nullptr);
  if (err) return Fail(TakeGError(err));
  if (!secret) return std::string();
  std::string out(secret);
  secret_password_free(secret);
  return out;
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
