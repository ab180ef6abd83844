// The automation driver's line protocol: one JSON request per input line,
// one JSON answer per output line in order of completion. "App.*" methods go
// to the dispatcher; "Bridge.*" methods answer what the headless shell and
// window recorded.
#pragma once

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/headless_shell.h"

namespace vellumix::driver {

class Bridge {
 public:
  // out receives each answer line (without the line break) in parts to be
  // written one after the other, one line at a time.
  using Out = std::function<void(std::span<const std::string_view>)>;
  Bridge(app::App& app, app::HeadlessShell& shell, app::HeadlessWindow& window, Out out);

  // Handles one request line; App calls answer later, on their own tasks.
  void Handle(std::string_view line);
  // Returns once every call started so far has answered.
  void Wait();
  // Lines handled from now on are dropped; returns once no line is being
  // handled, so Wait then covers every call that was started.
  void Stop();

 private:
  void Answer(const Json& id, const Result<std::string>& result);
  // Hands an App call to the dispatcher, its answer to Answer.
  template <typename Args>
  void CallApp(const Json& id, std::string_view method, Args args);
  Result<std::string> Driver(std::string_view method, const Json& args);

  std::mutex handle_mu_;  // held while a line is handled
  bool stopped_ = false;  // guarded by handle_mu_
  app::HeadlessShell& shell_;
  app::HeadlessWindow& window_;
  std::mutex out_mu_;
  Out out_;  // called under out_mu_
  app::Dispatcher dispatcher_;  // last: its tasks end before the rest goes
};

}  // namespace vellumix::driver
