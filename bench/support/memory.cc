#include "support/memory.h"

#include <cstdio>
#include <fstream>

namespace vellumix::bench {

long PeakRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

double RunForNumber(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  double value = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &value) != 1) value = -1;
    pclose(p);
  }
  return value;
}

}  // namespace vellumix::bench
