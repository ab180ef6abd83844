// Runs a copy of the vellumix program as a child process: the copy lives in
// <dir>/app (so its data folder is <dir>/app/userdata), its working folder
// is <dir>, and its standard error goes to <dir>/stderr.txt.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace vellumix::testing {

class AppProcess {
 public:
  // Places the program (a hard link, or a copy across file systems).
  AppProcess(const std::string& program, const std::string& dir);
  ~AppProcess();  // kills the child if it still runs

  void Start(bool with_display = true);
  // The exit status, or nothing when it still runs after timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();
  void Signal(int signo);
  std::string Stderr() const;

  std::string app_dir() const { return dir_ + "/app"; }

 private:
  std::string dir_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

}  // namespace vellumix::testing
