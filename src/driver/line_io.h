// The driver's line transport: request lines read into one buffer kept
// for the whole run, answer lines written from their parts without joining
// them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix::driver {

class LineReader {
 public:
  explicit LineReader(int fd);

  // The next line without its line break, valid until the next call; false
  // at the end of input. A last line without a break is still given.
  bool Next(std::string_view& line);

 private:
  int fd_;
  // Kept from line to line, so that memory once touched serves the next
  // large line too; bytes before start_ were given out already.
  std::string buf_;
  size_t start_ = 0;
  bool ended_ = false;
};

// Writes the parts and a line break without joining them: one system call
// when the pipe has room, more only as it drains.
Status WriteLine(int fd, std::span<const std::string_view> parts);

// Larger pipe buffers for the large lines of drawing content: fewer and
// longer reads and writes. Anything other than a pipe is left as it is.
void WidenPipe(int fd);

}  // namespace vellumix::driver
