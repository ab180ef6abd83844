/*
 * Points the process logger at test.log in a temporary folder; Text gives an empty string when
 * reading fails.
 */
#include "support/log_capture.h"

#include "base/fs.h"
#include "base/log.h"

namespace vellumix::testing {

LogCapture::LogCapture() { (void)LogOpenFile(dir_ / "test.log"); }
LogCapture::~LogCapture() { LogCloseFile(); }
std::string LogCapture::Text() const { return fs::ReadFile(dir_ / "test.log").value_or(""); }

}  // namespace vellumix::testing
