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
  // The entries of one file (times from their names; other names are left
  // out); empty when it has none.
  virtual Result<std::vector<HistoryEntry>> list(const std::string& rel) = 0;
  // The entries of one file as far as they are known without asking a
  // server: what decides, on every save, whether an entry is due.
  virtual Result<std::vector<HistoryEntry>> known(const std::string& rel) { return list(rel); }
  virtual Result<std::string> read(const std::string& rel, const std::string& id) = 0;
  // Writes a new entry whole or not at all; never replaces one.
  virtual Status write(const std::string& rel, const std::string& id, std::string_view data) = 0;
  // write for a version held in a file (uncompressed): the store takes the
  // file over, removing it in every case.
  virtual Status adopt(const std::string& rel, const std::string& id, const std::string& file);
  virtual Status remove(const std::string& rel, const std::string& id) = 0;
  // Told before write or adopt: the entry id of rel is kept whatever the
  // pace says (a restore, a file's first save in this opening), so a store
  // that checks the pace again later must leave it.
  virtual void keptRegardless(const std::string& rel, const std::string& id) {
    (void)rel;
    (void)id;
  }
  // After write: drops what the keeping rule no longer keeps of entries
  // (the new one included). A store that sends its entries later thins
  // them then.
  virtual void thin(const std::string& rel, std::vector<HistoryEntry> entries, const Time& now);
  // The history of a file or of everything below a folder.
  virtual Status moveAll(const std::string& from, const std::string& to) = 0;
  virtual Status removeAll(const std::string& rel) = 0;
};

std::unique_ptr<HistoryStore> LocalHistoryStore(const LocalVault& v);
// v must outlive the store.
std::unique_ptr<HistoryStore> RemoteHistoryStore(WebDAVVault& v);

}  // namespace vellumix::vault
