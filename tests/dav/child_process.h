// A helper program run as a child for the length of a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vellumix::testing {

class ChildProcess {
 public:
  // Starts argv (looked up in PATH) with its output in log_file.
  ChildProcess(const std::vector<std::string>& argv, const std::string& log_file);
  ~ChildProcess();  // stops it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running();
  // SIGTERM, then SIGKILL when it has not ended after a few seconds.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// A loopback port that was free a moment ago.
int FreePort();

// Waits until something accepts connections on the loopback port.
bool WaitForPort(int port, int timeout_ms);

}  // namespace vellumix::testing
