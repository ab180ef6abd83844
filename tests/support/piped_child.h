// A program started with pipes to its standard input and from its standard
// output, as a page's driver is spoken to.
#pragma once

#include <sys/types.h>

#include <string>

namespace vellumix::testing {

struct PipedChild {
  pid_t pid = -1;  // -1 when it could not be started
  int to = -1;     // its standard input
  int from = -1;   // its standard output
};

// Starts exe without arguments; its standard error is appended to err_file.
PipedChild SpawnPiped(const std::string& exe, const std::string& err_file);

}  // namespace vellumix::testing
