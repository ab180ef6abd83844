// The page's calls: an operation of App by name with a JSON array of
// arguments, each call on a task of its own, answered in the page's JSON
// form in the order the calls finish. Needs no window.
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
  // Runs a prepared call (or answers its error) on a task of its own.
  void Start(Result<std::function<Result<std::string>()>> call,
             std::function<void(Result<std::string>)> done);

  App& app_;
  Tasks tasks_;
};

}  // namespace vellumix::app
