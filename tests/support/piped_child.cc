/*
 * Makes a pipe for each direction, starts the program with posix_spawn and hands the parent's two
 * ends to the caller, who has to close them and wait for the process. On failure the descriptors
 * opened here are closed and a default PipedChild is returned.
 */
#include "support/piped_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace vellumix::testing {

PipedChild SpawnPiped(const std::string& exe, const std::string& err_file) {
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the program; the copies dup2 makes do not
  // carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return {};
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string program = exe;
  char* argv[] = {program.data(), nullptr};
  PipedChild child;
  if (posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (child.pid < 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }
  child.to = in[1];
  child.from = out[0];
  return child;
}

}  // namespace vellumix::testing
