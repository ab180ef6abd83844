// Where a vault keeps its history entries: the metadata folder on disk or
// on the server. Paths are the files' own cleaned vault-relative paths.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vault/history.h"

namespace vellumix::vault {

class LocalVault;
class WebDAVVault;

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // The file's stored bytes as they are, unchecked.
  virtual Result<std::string> current(const std::string& rel) = 0;
  // The entries of one file (times from their names; other names are left
  // out); empty when it has none.
  virtual Result<std::vector<HistoryEntry>> list(const std::string& rel) = 0;
  virtual Result<std::string> read(const std::string& rel, const std::string& id) = 0;
  // Writes a new entry whole or not at all; never replaces one.
  virtual Status write(const std::string& rel, const std::string& id, std::string_view data) = 0;
  virtual Status remove(const std::string& rel, const std::string& id) = 0;
  // The history of a file or of everything below a folder.
  virtual Status moveAll(const std::string& from, const std::string& to) = 0;
  virtual Status removeAll(const std::string& rel) = 0;
};

std::unique_ptr<HistoryStore> LocalHistoryStore(const LocalVault& v);
// v must outlive the store.
std::unique_ptr<HistoryStore> RemoteHistoryStore(WebDAVVault& v);

}  // namespace vellumix::vault
