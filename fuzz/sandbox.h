// A private folder for the fuzz targets that need files: made once per
// process, removed at exit. In memory when the machine has such a folder:
// files are written with fsync, which on a disk costs far more than the
// work being fuzzed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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

// Makes dir empty (creating it when missing).
inline void Reset(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
}

}  // namespace vellumix::fuzz
