// The one process-wide logger. Each line: local date (YYYY/MM/DD), a blank,
// local time with microseconds (HH:MM:SS.uuuuuu), a blank, the message, and a
// line break when the message has none. No level, no prefix. Lines go to
// standard error and, once one is set, to the log file (standard error
// first); writes are serialised so lines never interleave.
#pragma once

#include <string>
#include <string_view>

#include "base/format.h"

namespace vellumix {

void LogLine(std::string_view message);

template <typename... A>
void Logf(std::string_view format, const A&... args) {
  LogLine(Sprintf(format, args...));
}

// Writes the line like LogLine and ends the process with exit status 1.
[[noreturn]] void FatalLine(std::string_view message);

// Opens path for appending (created with permissions 0600 when missing) and
// sends further lines to it too. The file is never truncated.
Status LogOpenFile(const std::string& path);
// Stops writing to the file and closes it.
void LogCloseFile();

// The line as it would be written now (for tests).
std::string LogFormatLine(std::string_view message);

}  // namespace vellumix
