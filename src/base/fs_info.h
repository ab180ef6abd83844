// Helpers shared by the fs sources (not for callers).
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/fs.h"

namespace vellumix::fs {

FileInfo InfoFromStat(std::string name, const struct stat& st);

// The errno the test hook asks for at this step, or 0.
int InjectedFault(std::string_view op, const std::string& path);

}  // namespace vellumix::fs
