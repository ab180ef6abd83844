// A small tmpfs mounted on a fresh folder for one test (tests run as root),
// to fill up or make read-only; unmounted afterwards.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vellumix::testing {

class Tmpfs {
 public:
  // options as for mount -o, e.g. "size=1m".
  explicit Tmpfs(std::string_view options);
  ~Tmpfs();
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  // Empty when mounted, else why not.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const;

  // Takes every free block with a filler file; Drain gives them back.
  void Fill() const;
  void Drain() const;
  // Empty on success, else why not.
  std::string RemountReadOnly() const;

 private:
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

// Every file below root with its content, by path relative to root; folders
// only through the files they hold.
std::map<std::string, std::string> Snapshot(const std::string& root);

// The names below root that an interrupted or failed write would leave.
size_t CountTemporaries(const std::string& root);

}  // namespace vellumix::testing
