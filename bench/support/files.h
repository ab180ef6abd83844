// Scratch folders and files for the benchmarks, and a process's memory.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vellumix::bench {

// A fresh folder under $TMPDIR (or /tmp) whose name starts with tag.
std::string MakeTempDir(const char* tag);

void WriteFile(const std::string& path, std::string_view data);

// A "VmHWM" or "VmRSS" figure of /proc/<pid>/status in KiB (pid 0: this
// process); -1 when it cannot be read.
long ProcStatusKb(pid_t pid, std::string_view field);

}  // namespace vellumix::bench
