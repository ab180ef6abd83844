// The page's calls: an operation of App by name with a JSON array of
// arguments, each call on a task of its own, answered in the page's JSON
// form in the order the calls finish. Calls that hold a whole drawing in
// memory (reads, saves, imports, history reads, libraries) run at most
// kDrawingCalls at once and otherwise wait their turn. Needs no window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/args.h"
#include "app/tasks.h"
#include "base/error.h"

namespace vellumix::app {

class Dispatcher {
 public:
  // Each running drawing call holds its drawing a few times over (the text,
  // the vault's copies, the answer), so a burst of saves must not all run
  // at once; four still let a save go past a slow read of another file.
  static constexpr int kDrawingCalls = 4;

  explicit Dispatcher(App& app);
  ~Dispatcher();

  // method is the operation's name without "App."; done gets the result's
  // JSON text ("null" when there is none) or the error, whose full text is
  // what the page sees. done may run on any thread. The arguments are
  // decoded before Call returns, so the text need only live until then.
  void Call(std::string_view method, std::string_view args_json,
            std::function<void(Result<std::string>)> done);
  // The same with the arguments already split in one pass (SplitPlainArgs).
  void Call(std::string_view method, std::vector<PlainArg> args,
            std::function<void(Result<std::string>)> done);

  // The same, on the calling thread.
  Result<std::string> Invoke(const std::string& method, const std::string& args_json);

  // Returns once every call started so far has answered.
  void Wait();

  // The names of every operation, as Call takes them.
  static std::vector<std::string> Methods();

 private:
  // Runs a prepared call (or answers its error) on a task of its own,
  // queued behind the running drawing calls when it is one.
  void Start(Result<std::function<Result<std::string>()>> call, bool holds_drawing,
             std::function<void(Result<std::string>)> done);

  App& app_;
  Tasks tasks_;
};

}  // namespace vellumix::app
