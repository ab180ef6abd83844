// A private folder for the fuzz targets that need files: made once per
// process under the system's temporary folder, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vellumix::fuzz {

inline const std::string& Sandbox() {
  // Never freed: the exit handler needs it after static objects are gone.
  static const std::string* dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vx-fuzz-XXXXXX").string();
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
