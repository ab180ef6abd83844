/*
 * Mounts a tmpfs on a folder made by mkdtemp, and reads trees back for comparison. The constructor
 * records how far it got in path_, mounted_ and error_, and the destructor undoes just those
 * steps. Fill and Drain share one filler file at the root of the mount, so a snapshot of that root
 * taken between them holds the filler too. CountTemporaries works on the keys that Snapshot
 * collects.
 */
#include "support/tmpfs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/fs.h"
#include "base/path.h"

namespace vellumix::testing {
namespace {

constexpr std::string_view kFiller = "filler";

void Walk(const std::string& root, const std::string& rel, std::map<std::string, std::string>& out) {
  auto infos = fs::ReadDirInfo(rel.empty() ? root : path::Join(root, rel), false);
  // A folder that cannot be listed adds nothing and raises no error, while a file that cannot be
  // read still gets a key.
  if (!infos) return;
  for (const auto& fi : *infos) {
    std::string child = rel.empty() ? fi.name : rel + "/" + fi.name;
    if (fi.is_dir) {
      Walk(root, child, out);
    } else {
      out[child] = fs::ReadFile(path::Join(root, child)).value_or("<unreadable>");
    }
  }
}

}  // namespace

Tmpfs::Tmpfs(std::string_view options) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vx-tmpfs-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  // Set before mounting, so that the destructor removes the folder even when the mount fails.
  path_ = tmpl;
  if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, std::string(options).c_str()) != 0) {
    error_ = "mount tmpfs on " + path_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

Tmpfs::~Tmpfs() {
  // Detaching works while files on the mount are still open, and rmdir needs the mount gone first.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

std::string Tmpfs::operator/(std::string_view rel) const { return path::Join(path_, rel); }

void Tmpfs::Fill() const {
  std::string p = *this / kFiller;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial page too.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

void Tmpfs::Drain() const { ::unlink((*this / kFiller).c_str()); }

std::string Tmpfs::RemountReadOnly() const {
  if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return std::string("remount read-only: ") + std::strerror(errno);
  }
  return "";
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  Walk(root, "", out);
  return out;
}

size_t CountTemporaries(const std::string& root) {
  size_t n = 0;
  for (const auto& [rel, content] : Snapshot(root)) {
    std::string_view name = path::Base(rel);
    n += name.starts_with(".vellumix-") || (name.starts_with("config-") && name.ends_with(".json"));
  }
  return n;
}

}  // namespace vellumix::testing
