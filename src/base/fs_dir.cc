/*
 * Lists a folder together with each entry's own metadata, holding one descriptor open for both the
 * listing and the lookups.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs.h"
#include "base/fs_info.h"

namespace vellumix::fs {

Result<std::vector<FileInfo>> ReadDirInfo(const std::string& p, bool follow_link) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  int fd = ::open(p.c_str(), flags);
  if (fd < 0) return Fail(SysError("open", p, errno));
  // On success the stream owns fd, so closedir closes it; on failure it still has to be closed
  // here.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    int e = errno;
    ::close(fd);
    return Fail(SysError("open", p, e));
  }
  std::vector<FileInfo> out;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // Looked up relative to the open folder: no path walk per entry.
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A failed lookup must not leave its errno behind, or the end of the listing would look like
      // a read error.
      errno = 0;
      continue;
    }
    out.push_back(InfoFromStat(e->d_name, st));
    errno = 0;
  }
  int e = errno;
  ::closedir(d);
  if (e != 0) return Fail(SysError("readdirent", p, e));
  return out;
}

}  // namespace vellumix::fs
