/*
 * Walks a folder depth first and records one string per entry, led by a word for its kind. lstat
 * looks at the entry itself, so a link is recorded and not entered, even when it is the starting
 * folder.
 */
#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace vellumix::testing {
namespace {

void Walk(const std::string& abs, const std::string& rel, std::map<std::string, std::string>& out) {
  struct stat st {};
  if (::lstat(abs.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    char buf[4096];
    ssize_t n = ::readlink(abs.c_str(), buf, sizeof buf);
    // readlink adds no terminating zero, so the length comes from n; a failed call leaves just
    // "link:".
    out[rel] = "link:" + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  } else if (S_ISREG(st.st_mode)) {
    std::ifstream in(abs, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out[rel] = "file:" + ss.str();
  } else if (S_ISFIFO(st.st_mode)) {
    out[rel] = "fifo";
  } else if (S_ISDIR(st.st_mode)) {
    out[rel] = "dir";
    DIR* d = ::opendir(abs.c_str());
    if (d == nullptr) return;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // Leaves out the leading dot: keys are "a" and "a/b", not "./a".
      Walk(abs + "/" + e->d_name, rel == "." ? e->d_name : rel + "/" + e->d_name, out);
    }
    ::closedir(d);
  } else {
    out[rel] = "other";
  }
}

}  // namespace

std::map<std::string, std::string> SnapshotTree(const std::string& dir) {
  std::map<std::string, std::string> out;
  Walk(dir, ".", out);
  return out;
}

}  // namespace vellumix::testing
