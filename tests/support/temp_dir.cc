/*
 * Makes a uniquely named folder and deletes it with its contents on destruction. Write makes
 * missing parent folders first, and Read gives an empty string for a file that cannot be opened.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/fs.h"
#include "base/path.h"

namespace vellumix::testing {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so the string
  // must be writable.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vx-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolve links so paths compare equal to what the code under test sees.
  path_ = fs::EvalSymlinks(tmpl).value();
}

TempDir::~TempDir() {
  (void)fs::RemoveAll(path_);
}

std::string TempDir::operator/(std::string_view rel) const { return path::Join(path_, rel); }

void TempDir::Write(std::string_view rel, std::string_view data) const {
  std::string p = *this / rel;
  if (!fs::MkdirAll(path::Dir(p), 0755)) throw std::runtime_error("mkdir failed");
  std::ofstream(p, std::ios::binary) << data;
}

std::string TempDir::Read(std::string_view rel) const {
  std::ifstream in(*this / rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(std::string_view rel) const {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still exists.
  return lstat((*this / rel).c_str(), &st) == 0;
}

}  // namespace vellumix::testing
