// The real vellumix-bridge program, copied into a folder of its own and
// driven through its standard input and output.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "support/piped_child.h"

namespace vellumix::testing {

class BridgeProcess {
 public:
  // Runs the program at folder/vellumix-bridge, copying it there first.
  explicit BridgeProcess(const std::string& folder) {
    std::string exe = path::Join(folder, "vellumix-bridge");
    if (!fs::Stat(exe)) {
      (void)fs::MkdirAll(folder, 0755);
      (void)fs::CreateExclusive(exe, fs::ReadFile(VX_BRIDGE_EXE).value(), 0755);
    }
    PipedChild child = SpawnPiped(exe, path::Join(folder, "stderr.txt"));
    if (child.pid < 0) throw std::runtime_error("cannot start " + exe);
    pid_ = child.pid;
    to_ = fdopen(child.to, "w");
    from_ = fdopen(child.from, "r");
  }
  ~BridgeProcess() {
    if (pid_ > 0) Finish();
  }

  void Send(const std::string& line) {
    fputs((line + "\n").c_str(), to_);
    fflush(to_);
  }
  // The next answer line; "" at the end of output.
  std::string ReadLine() {
    std::string line;
    int c;
    while ((c = fgetc(from_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  // One request, one answer (for calls that are not raced by others).
  Json Call(const std::string& method, const std::string& args = "[]") {
    Send(R"({"id":0,"method":")" + method + R"(","args":)" + args + "}");
    return Json::parse(ReadLine());
  }
  // Closes the input and gives the exit status.
  int Finish() {
    if (to_) fclose(to_), to_ = nullptr;
    return Wait();
  }
  void Signal(int signo) { kill(pid_, signo); }
  // Waits for the end with the input still open; the exit status, or -1
  // when a signal ended it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    if (to_) fclose(to_), to_ = nullptr;
    if (from_) fclose(from_), from_ = nullptr;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace vellumix::testing
