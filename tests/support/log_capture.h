// Sends the process logger's lines to a file for the life of the object, so
// a test can read what was logged.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace vellumix::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;
  bool Has(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }

 private:
  TempDir dir_;
};

}  // namespace vellumix::testing
