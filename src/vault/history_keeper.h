// How a vault kind hands the version a save replaces to whoever keeps the
// history, at the one moment that is known: after every check of the save
// has passed, under the file's save lock, just before the stored version is
// replaced. Nothing earlier touches history, so a refused save keeps
// nothing and of concurrent saves only the one that goes ahead keeps one.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace vellumix::vault {

class HistoryKeeper {
 public:
  virtual ~HistoryKeeper() = default;
  // Whether the stored version of rel is to become an entry now. Asks no
  // server; cheap enough to ask on every save.
  virtual bool due(const std::string& rel) = 0;
  // Keeps replaced (the stored bytes) as an entry of rel, unless it equals
  // content. Never fails the save: trouble is logged.
  virtual void keep(const std::string& rel, std::string_view replaced, std::string_view content) = 0;
  // The same for a replaced version held in a file of the vault kind's own
  // (a second name of its cached copy), known to differ from the new
  // content: taken over by a rename, never read, so the save does not wait
  // for it. The keeper owns the file from here on.
  virtual void keepFile(const std::string& rel, const std::string& file) = 0;
};

// The keeper a vault kind reports to; none until one is attached.
class HistorySlot {
 public:
  void attach(HistoryKeeper* keeper) { keeper_.store(keeper); }
  bool dueFor(const std::string& rel) const {
    HistoryKeeper* k = keeper_.load();
    return k && k->due(rel);
  }
  void keep(const std::string& rel, std::string_view replaced, std::string_view content) const {
    if (HistoryKeeper* k = keeper_.load()) k->keep(rel, replaced, content);
  }
  // False when no keeper took the file (it is still the caller's).
  bool keepFile(const std::string& rel, const std::string& file) const {
    HistoryKeeper* k = keeper_.load();
    if (k) k->keepFile(rel, file);
    return k != nullptr;
  }

 private:
  std::atomic<HistoryKeeper*> keeper_{nullptr};
};

}  // namespace vellumix::vault
