/*
 * Translates a raw stat record into the FileInfo that the lookup and listing functions return.
 */
#include "base/fs_info.h"

namespace vellumix::fs {

FileInfo InfoFromStat(std::string name, const struct stat& st) {
  FileInfo fi;
  fi.name = std::move(name);
  fi.is_dir = S_ISDIR(st.st_mode);
  fi.is_symlink = S_ISLNK(st.st_mode);
  fi.is_regular = S_ISREG(st.st_mode);
  fi.size = st.st_size;
  fi.mod = Time::Local(st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec));
  // The mask drops the file type but keeps setuid, setgid and sticky.
  fi.mode = st.st_mode & 07777;
  fi.dev = st.st_dev;
  fi.ino = st.st_ino;
  return fi;
}

}  // namespace vellumix::fs
