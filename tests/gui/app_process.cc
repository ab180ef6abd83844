/*
 * Launches one program as a child of the test and follows it to its end. The constructor puts the
 * program in place, Start forks and runs it, and Wait polls for the end and keeps the result in
 * status_. Running is built on Wait, and Kill and Signal ask Running first, so they send nothing
 * to a child already reaped.
 */
#include "gui/app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/fs.h"
#include "gui/leak_suppressions.h"
#include "gui/xvfb.h"

namespace vellumix::testing {

AppProcess::AppProcess(const std::string& program, const std::string& dir) : dir_(dir) {
  std::filesystem::create_directories(app_dir());
  std::error_code ec;
  std::filesystem::create_hard_link(program, app_dir() + "/vellumix", ec);
  if (ec) std::filesystem::copy_file(program, app_dir() + "/vellumix");
}

AppProcess::~AppProcess() { Kill(); }

void AppProcess::Start(bool with_display) {
  if (with_display) StartXvfb();
  // Without this, Wait would hand back the status of an earlier run at once.
  status_.reset();
  const std::string exe = app_dir() + "/vellumix";
  const std::string err = dir_ + "/stderr.txt";
  // For sanitizer builds: the toolkit's caches are not leaks of the program.
  const std::string leaks = dir_ + "/leaks.supp";
  if (!fs::WriteAtomic(leaks, GuiLeakSuppressions())) throw std::runtime_error("cannot write " + leaks);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Covers a test that dies without running the destructor: the kernel then kills the child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Changes the child's environment only. A DISPLAY set by an earlier StartXvfb is inherited
    // through fork, so it has to be removed here.
    if (!with_display) unsetenv("DISPLAY");
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("LSAN_OPTIONS", ("fast_unwind_on_malloc=0:suppressions=" + leaks).c_str(), 1);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers copied by fork, among them the
    // one that stops the test's X server.
    _exit(127);
  }
}

std::optional<int> AppProcess::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal is folded into the same number as a shell does it: SIGKILL, 9, gives
      // 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // The clock is read after the child has been polled, so a timeout of 0 still looks once;
    // Running relies on that.
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return status_;
}

bool AppProcess::Running() { return pid_ > 0 && !Wait(std::chrono::milliseconds(0)); }

void AppProcess::Kill() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
}

void AppProcess::Signal(int signo) {
  if (Running()) kill(pid_, signo);
}

std::string AppProcess::Stderr() const { return fs::ReadFile(dir_ + "/stderr.txt").value_or(""); }

}  // namespace vellumix::testing
