// FileInfo from a stat record, shared by the fs sources (not for callers).
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/fs.h"

namespace vellumix::fs {

FileInfo InfoFromStat(std::string name, const struct stat& st);

}  // namespace vellumix::fs
