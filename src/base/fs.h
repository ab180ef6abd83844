// The operating system's file facilities behind one small interface. Errors
// carry the errno and read "<op> <path>: <reason>".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vellumix::fs {

struct FileInfo {
  std::string name;  // last element of the path looked up
  bool is_dir = false;
  bool is_symlink = false;
  bool is_regular = false;
  int64_t size = 0;
  Time mod;  // in the local zone
  uint32_t mode = 0;  // permission bits
  uint64_t dev = 0;
  uint64_t ino = 0;

  // Same file on the same device.
  bool SameFile(const FileInfo& other) const { return dev == other.dev && ino == other.ino; }
};

// "<op> <path>: <reason>" with the errno kept for IsNotExist and friends.
Error SysError(std::string_view op, std::string_view path, int errnum);

Result<FileInfo> Stat(const std::string& path);   // follows links
Result<FileInfo> Lstat(const std::string& path);  // the link itself

// Whole-file read.
Result<std::string> ReadFile(const std::string& path);

// Names in a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> ReadDirNames(const std::string& path);

Status Mkdir(const std::string& path, mode_t mode);
Status MkdirAll(const std::string& path, mode_t mode);
Status Remove(const std::string& path);     // a file or an empty folder
Status RemoveAll(const std::string& path);  // a whole tree; a missing path is fine
Status Rename(const std::string& from, const std::string& to);

// Creates a new file exclusively (never reusing an existing one) and writes
// data to it; ErrExist (errno EEXIST) when the name is taken.
Status CreateExclusive(const std::string& path, std::string_view data, mode_t mode);

// All symbolic links resolved; the path must exist.
Result<std::string> EvalSymlinks(const std::string& path);

// Absolute and lexically cleaned, relative paths taken from the working folder.
Result<std::string> Abs(std::string_view path);

// A random decimal text for unique names.
std::string RandomPart();

// A new, uniquely named file created exclusively in dir: prefix, a random
// part, suffix. The caller owns the open descriptor.
struct TempFile {
  int fd = -1;
  std::string path;
};
Result<TempFile> CreateTemp(const std::string& dir, std::string_view prefix,
                            std::string_view suffix, mode_t mode = 0600);

// Writes data to a temporary file in the target's folder (prefix, random
// part, suffix), flushes it to stable storage, closes it and renames it over
// the target, so readers see the old or the new file, never a mixture. The
// temporary name is removed on every failure path.
Status WriteAtomic(const std::string& target, std::string_view data,
                   std::string_view prefix = ".vellumix-", std::string_view suffix = ".tmp",
                   mode_t mode = 0600);

}  // namespace vellumix::fs
