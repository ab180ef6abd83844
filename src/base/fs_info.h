// Helpers shared by the fs sources (not for callers).
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/fs.h"

namespace vellumix::fs {

FileInfo InfoFromStat(std::string name, const struct stat& st);

// A regular file open for reading (O_NONBLOCK, so a FIFO never held up the
// open), with its size; anything else is refused as ReadRegularFile says.
// The caller closes fd.
struct OpenedFile {
  int fd = -1;
  int64_t size = 0;
};
Result<OpenedFile> OpenRegular(const std::string& path, FinalLink link);

// The errno the test hook asks for at this step, or 0.
int InjectedFault(std::string_view op, const std::string& path);

}  // namespace vellumix::fs
