// The operating system's file facilities behind one small interface. Errors
// carry the errno and read "<op> <path>: <reason>".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vellumix::fs {

// How this program names its temporary files: prefix, a random part, suffix.
inline constexpr std::string_view kTempPrefix = ".vellumix-";
inline constexpr std::string_view kTempSuffix = ".tmp";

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

// Whole-file read (of a regular file, as StreamFile), with no size limit:
// for the program's own files. Files that others may have placed are read
// with ReadRegularFile.
Result<std::string> ReadFile(const std::string& path);

// Whether a symbolic link as the last element of a path is followed.
enum class FinalLink { kFollow, kRefuse };

// The whole content of a regular file of at most max_bytes, for files that
// anyone may have placed (a vault's files, a file the user picked). Nothing
// is read and nothing waits for anything else:
//  - the file is opened with O_NONBLOCK, so a FIFO cannot hold up the open,
//    then refused unless it is a regular file (a FIFO, device, socket or
//    folder): "<path> is not a regular file; refusing to read it";
//  - with FinalLink::kRefuse the open does not follow a final symbolic link
//    (O_NOFOLLOW): "<path> is a link; refusing to follow it" (ELOOP);
//  - a file of more than max_bytes, by its size or by what a read finds (it
//    may grow meanwhile): "<path> is larger than <limit>; refusing to read
//    it" (EFBIG).
// A missing file gives the open's error (IsNotExist holds).
Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                    FinalLink link = FinalLink::kFollow);

// "256 MB" for a whole number of mebibytes, else "<n> bytes".
std::string SizeLimitText(size_t bytes);

// Reads the file in small chunks, handing each to fn, so a large file is
// never held whole in memory. Only a regular file is read, opened as
// ReadRegularFile opens it (a FIFO or device is refused, never waited on).
Status StreamFile(const std::string& path, const std::function<void(std::string_view)>& fn);

// True when the file holds exactly these bytes (compared chunk by chunk).
Result<bool> FileEquals(const std::string& path, std::string_view data);

// Names in a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> ReadDirNames(const std::string& path);

// The entries of a folder with each entry's own information (links not
// followed), in no particular order; entries that vanish while the folder is
// read are left out. With follow_link false a folder path that is itself a
// symbolic link is refused (ELOOP) rather than read through.
Result<std::vector<FileInfo>> ReadDirInfo(const std::string& path, bool follow_link = true);

Status Mkdir(const std::string& path, mode_t mode);
Status MkdirAll(const std::string& path, mode_t mode);
Status Remove(const std::string& path);     // a file or an empty folder
Status RemoveAll(const std::string& path);  // a whole tree; a missing path is fine
Status Rename(const std::string& from, const std::string& to);

// Renames only when nothing exists at to (EEXIST otherwise), so an item that
// appears there meanwhile is never replaced.
Status RenameNoReplace(const std::string& from, const std::string& to);

// A hard link: to names the same file as from (a link itself is linked, not
// followed); errno EEXIST when to is taken, which is never replaced.
Status Link(const std::string& from, const std::string& to);

// Flushes a folder's entries to stable storage, so that a rename or a new
// name in it survives a power loss. File systems that cannot flush a folder
// count as done.
Status SyncDir(const std::string& dir);

// After a move from one path to another: flushes the folders that hold
// both (once when they are the same).
Status SyncParents(const std::string& from, const std::string& to);

// Creates a new file that never replaces an existing one: the data is
// written, flushed and closed under a temporary name in the same folder
// (".vellumix-", a random part, ".tmp"), then given its name, so the name
// never shows a partly written file; errno EEXIST when the name is taken.
// Write, flush and close are each attempted; when any of them fails the
// temporary file is removed and their messages are joined, one per line.
// mode is narrowed by the process's permission mask.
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
// Closes a descriptor (path names it in the error).
Status Close(int fd, const std::string& path);

Result<TempFile> CreateTemp(const std::string& dir, std::string_view prefix,
                            std::string_view suffix, mode_t mode = 0600);

// How WriteTemp names and creates its file.
struct TempOptions {
  std::string_view prefix = kTempPrefix;
  std::string_view suffix = kTempSuffix;
  mode_t mode = 0600;
  bool apply_umask = false;  // narrow mode by the permission mask
};

// A new temporary file in dir holding data, flushed to stable storage and
// closed; gives its path. Write, flush and close are each attempted; when
// any of them fails the file is removed and their messages are joined, one
// per line. The caller gives the file its final name or removes it.
Result<std::string> WriteTemp(const std::string& dir, std::string_view data,
                              const TempOptions& options = {});

// A regular file named prefix, decimal digits, suffix whose content last
// changed more than max_age_seconds ago: what an interrupted writer left
// behind. A writer holds such a file only for the length of one write, so
// an old one belongs to no running writer.
bool IsStaleTemp(const FileInfo& fi, std::string_view prefix, std::string_view suffix,
                 int64_t max_age_seconds);

// Removes the stale temporary files directly in dir; gives how many. Files
// that cannot be removed are left.
size_t RemoveStaleTemps(const std::string& dir, std::string_view prefix, std::string_view suffix,
                        int64_t max_age_seconds);

// Writes data to a temporary file in the target's folder (prefix, random
// part, suffix), flushes it to stable storage, closes it and renames it over
// the target, so readers see the old or the new file, never a mixture; the
// folder is then flushed, so the new content stays after a power loss. The
// temporary name is removed on every failure path.
Status WriteAtomic(const std::string& target, std::string_view data,
                   std::string_view prefix = kTempPrefix, std::string_view suffix = kTempSuffix,
                   mode_t mode = 0600);

// WriteAtomic with the final move done by move(temporary, target) instead of
// a plain rename.
using MoveFunc = std::function<Status(const std::string& from, const std::string& to)>;
Status WriteAtomic(const std::string& target, std::string_view data, std::string_view prefix,
                   std::string_view suffix, mode_t mode, const MoveFunc& move);

// Tests only: asked before each step of writing a file ("create", "write",
// "sync", "close", "rename", "link", "syncdir") with the path it works on;
// a non-zero answer makes that step fail with that errno. An empty hook
// removes it.
using FaultHook = std::function<int(std::string_view op, const std::string& path)>;
void SetFaultHook(FaultHook hook);

// The running program's own path, absolute.
Result<std::string> ExecutablePath();

// The working folder.
Result<std::string> Getwd();

}  // namespace vellumix::fs
