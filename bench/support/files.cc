/*
 * Stateless helpers around mkdtemp, an output stream and a scan of /proc status lines.
 */
#include "support/files.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>

namespace vellumix::bench {

std::string MakeTempDir(const char* tag) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vx-bench-" + tag + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

void WriteFile(const std::string& path, std::string_view data) {
  std::ofstream(path, std::ios::binary) << data;
}

long ProcStatusKb(pid_t pid, std::string_view field) {
  std::ifstream in(pid == 0 ? std::string("/proc/self/status")
                            : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // Requiring the colon right after the name keeps a mere prefix of a longer name from matching.
    // From "VmRSS:   2048 kB", stol skips the blanks, stops before the unit and gives 2048.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

}  // namespace vellumix::bench
