/*
 * Starts an Xvfb server for the test process and learns its display number through a pipe. The
 * first StartXvfb call runs Start and keeps the name for later calls, while server holds the
 * process id for the exit handler.
 */
#include "gui/xvfb.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vellumix::testing {
namespace {

pid_t server = 0;

void StopServer() {
  if (server > 0) kill(server, SIGTERM);
}

std::string Start() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  server = fork();
  if (server == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The child now holds the only write end, so if Xvfb cannot run, the loop below meets the end of
  // the pipe instead of waiting forever, and number stays empty.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  std::atexit(StopServer);
  std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  // No desktop session here: keep GTK settings in memory.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  return display;
}

}  // namespace

const std::string& StartXvfb() {
  static const std::string display = Start();
  return display;
}

}  // namespace vellumix::testing
