// A private folder for the fuzz targets that need files: made once per
// process, removed at exit. In memory when the machine has such a folder:
// files are written with fsync, which on a disk costs far more than the
// work being fuzzed.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellumix::fuzz {

inline const std::string& Sandbox() {
  // Never freed: the exit handler needs it after static objects are gone.
  static const std::string* dir = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "vx-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Sandbox(), ec);
    });
    return new std::string(tmpl);
  }();
  return *dir;
}

namespace detail {

// Removes what the folder open as dirfd holds, links as links. Plain system
// calls and a buffer on the stack: under the sanitizers, the allocations of
// opendir and std::filesystem::remove_all cost more than most inputs' work.
// Passes until one finds nothing, as entries removed while reading may make
// the listing skip others.
inline bool EmptyAt(int dirfd) {
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(dirfd, 0, SEEK_SET) != 0) return false;
    alignas(dirent64) char buf[8192];
    for (ssize_t n; (n = ::getdents64(dirfd, buf, sizeof buf)) != 0;) {
      if (n < 0) return false;
      for (ssize_t off = 0; off < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(buf + off);
        off += d->d_reclen;
        std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (d->d_type == DT_DIR) {
          int sub = ::openat(dirfd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub < 0) return false;
          bool emptied = EmptyAt(sub);
          ::close(sub);
          if (!emptied || ::unlinkat(dirfd, d->d_name, AT_REMOVEDIR) != 0) return false;
        } else if (::unlinkat(dirfd, d->d_name, 0) != 0) {
          return false;
        }
        removed = true;
      }
    }
  }
  return true;
}

}  // namespace detail

// Makes dir empty (creating it when missing). Falls back to the standard
// library for whatever the quick way cannot remove.
inline void Reset(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    bool emptied = detail::EmptyAt(fd);
    ::close(fd);
    if (emptied) return;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
}

// Writes a whole file, replacing it.
inline void WriteFile(const std::string& p, std::string_view data) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) std::abort();
    data.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

}  // namespace vellumix::fuzz
