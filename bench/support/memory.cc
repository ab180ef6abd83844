#include "support/memory.h"

#include <cstdio>

namespace vellumix::bench {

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
