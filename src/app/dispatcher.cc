#include "app/dispatcher.h"

#include <map>
#include <tuple>
#include <type_traits>

#include "app/args.h"
#include "base/format.h"
#include "base/json_text.h"

namespace vellumix::app {
namespace {

// The JSON form of each kind of result.
Json ResultJson(const std::vector<std::string>& v) { return v; }
template <typename T>
Json ResultJson(const T& record) {
  if constexpr (requires { vault::ToJson(record); }) {
    return vault::ToJson(record);
  } else {
    return app::ToJson(record);
  }
}
// None is null.
template <typename T>
Json ResultJson(const std::optional<T>& value) {
  return value ? ResultJson(*value) : Json(nullptr);
}

// The page's text of a result. The general encoder also gives the message
// when a text is not valid UTF-8, so the one-pass forms below fall back on
// it rather than saying it themselves.
Result<std::string> PageText(const Json& value) {
  auto text = ToPageJson(value);
  if (!text) return Fail(Errorf("cannot encode result: %w", text.error()));
  return text;
}
Result<std::string> OnePassOr(std::optional<std::string> text, const Json& value) {
  if (text) return std::move(*text);
  return PageText(value);
}

template <typename T>
Result<std::string> Encode(const T& value) {
  return PageText(ResultJson(value));
}
Result<std::string> Encode(bool b) { return std::string(b ? "true" : "false"); }
// Drawing content and library texts are large: one pass into one buffer.
Result<std::string> Encode(const std::string& s) { return OnePassOr(PageString(s), Json(s)); }
Result<std::string> Encode(const vault::Drawing& d) {
  auto text = PageObject(
      {{"path", d.path}, {"rel", d.rel}, {"data", d.data}, {"fingerprint", d.fingerprint}});
  return text ? std::move(*text) : PageText(vault::ToJson(d));
}
Result<std::string> Encode(const ImportPackageResult& r) {
  auto package = PageText(vault::ToJson(r.package));
  if (!package) return package;
  return OnePassOr(PageObject({{"package", *package, true}, {"data", r.data}}), ToJson(r));
}

template <typename T>
Result<std::string> Answer(const T& value) {
  return Encode(value);
}
template <typename T>
Result<std::string> Answer(const Result<T>& r) {
  if (!r) return Fail(r.error());  // a partial result never reaches the page
  return Encode(*r);
}
inline Result<std::string> Answer(const Status& st) {
  if (!st) return Fail(st.error());
  return std::string("null");
}

// A call with its arguments decoded, ready to run on its task.
using Bound = std::function<Result<std::string>()>;

// A call's arguments: their JSON text, or already split in one pass.
struct CallArgs {
  std::string_view text;
  std::optional<std::vector<PlainArg>> plain;
};
using Handler = std::function<Result<Bound>(App&, CallArgs&)>;

template <typename T>
Status DecodeOne(const Json* v, T& out) {
  return DecodeArg(v, out);
}
template <typename T>
Status DecodeOne(PlainArg* v, T& out) {
  return DecodePlainArg(v, out);
}

template <size_t I, typename Arg, typename Tuple>
Status DecodeEach(std::vector<Arg>& args, Tuple& out) {
  if constexpr (I == std::tuple_size_v<Tuple>) {
    return Ok();
  } else {
    Arg* v = I < args.size() ? &args[I] : nullptr;
    if (auto st = DecodeOne(v, std::get<I>(out)); !st) {
      return Fail(Errorf("invalid argument %d: %w", I + 1, st.error()));
    }
    return DecodeEach<I + 1>(args, out);
  }
}

// Calls made only of texts, null and booleans (all that carry drawing
// content) decode in one pass; the rest through the general parser.
template <typename Tuple>
Status DecodeArgs(CallArgs& in, Tuple& out) {
  if (!in.plain) in.plain = SplitPlainArgs(in.text);
  if (in.plain) return DecodeEach<0>(*in.plain, out);
  auto args = SplitArgs(in.text);
  if (!args) return Fail(args.error());
  return DecodeEach<0>(*args, out);
}

template <typename Fn, typename R, typename... A>
Handler BindWith(Fn fn) {
  return [fn](App& app, CallArgs& args) -> Result<Bound> {
    std::tuple<std::decay_t<A>...> decoded;
    if (auto st = DecodeArgs(args, decoded); !st) return Fail(st.error());
    return Bound([fn, &app, decoded = std::move(decoded)]() -> Result<std::string> {
      return std::apply(
          [&](const auto&... a) -> Result<std::string> {
            if constexpr (std::is_void_v<R>) {
              (app.*fn)(a...);
              return std::string("null");
            } else {
              return Answer((app.*fn)(a...));
            }
          },
          decoded);
    });
  };
}

template <typename R, typename... A>
Handler Bind(R (App::*fn)(A...)) {
  return BindWith<decltype(fn), R, A...>(fn);
}
template <typename R, typename... A>
Handler Bind(R (App::*fn)(A...) const) {
  return BindWith<decltype(fn), R, A...>(fn);
}

// Calls that hold a whole drawing or library in memory (its text, the
// vault's copies of it, the answer) wait their turn behind kDrawingCalls
// others; the rest never wait, as they hold little and some of them are
// what a drawing call's caller is waiting on (the close guard's flush, the
// dialogs). No drawing call waits on another call.
constexpr bool kHoldsDrawing = true;

struct Operation {
  Handler bind;
  bool holds_drawing = false;
};

const std::map<std::string, Operation, std::less<>>& Operations() {
  static const std::map<std::string, Operation, std::less<>> table = {
      {"State", {Bind(&App::State)}},
      {"HasVault", {Bind(&App::HasVault)}},
      {"Platform", {Bind(&App::Platform)}},
      {"Locations", {Bind(&App::Locations)}},
      {"ExpandWindow", {Bind(&App::ExpandWindow)}},
      {"ChooseVault", {Bind(&App::ChooseVault)}},
      {"OpenVaultAt", {Bind(&App::OpenVaultAt)}},
      {"NewVault", {Bind(&App::NewVault)}},
      {"DefaultVaultParent", {Bind(&App::DefaultVaultParent)}},
      {"ChooseVaultParent", {Bind(&App::ChooseVaultParent)}},
      {"RevealVault", {Bind(&App::RevealVault)}},
      {"ReopenStoredVault", {Bind(&App::ReopenStoredVault)}},
      {"RecentVaults", {Bind(&App::RecentVaults)}},
      {"OpenRecentVault", {Bind(&App::OpenRecentVault)}},
      {"RecentVaultSettings", {Bind(&App::RecentVaultSettings)}},
      {"ForgetRecentVault", {Bind(&App::ForgetRecentVault)}},
      {"TestWebDAV", {Bind(&App::TestWebDAV)}},
      {"ListWebDAVDir", {Bind(&App::ListWebDAVDir)}},
      {"NewWebDAVVault", {Bind(&App::NewWebDAVVault)}},
      {"OpenWebDAVVault", {Bind(&App::OpenWebDAVVault)}},
      {"OpenStoredWebDAVVaultOffline", {Bind(&App::OpenStoredWebDAVVaultOffline)}},
      {"List", {Bind(&App::List)}},
      {"Tree", {Bind(&App::Tree)}},
      {"CachedTree", {Bind(&App::CachedTree)}},
      {"Read", {Bind(&App::Read), kHoldsDrawing}},
      {"Save", {Bind(&App::Save), kHoldsDrawing}},
      {"ForceSave", {Bind(&App::ForceSave), kHoldsDrawing}},
      {"CreateDrawing", {Bind(&App::CreateDrawing)}},
      {"CreateMindMap", {Bind(&App::CreateMindMap)}},
      {"CreateFolder", {Bind(&App::CreateFolder)}},
      {"ImportDrawing", {Bind(&App::ImportDrawing), kHoldsDrawing}},
      {"Rename", {Bind(&App::Rename)}},
      {"Move", {Bind(&App::Move)}},
      {"Trash", {Bind(&App::Trash)}},
      {"ListTrash", {Bind(&App::ListTrash)}},
      {"RestoreTrash", {Bind(&App::RestoreTrash)}},
      {"DeleteTrash", {Bind(&App::DeleteTrash)}},
      {"EmptyTrash", {Bind(&App::EmptyTrash)}},
      {"ListHistory", {Bind(&App::ListHistory)}},
      {"ReadHistory", {Bind(&App::ReadHistory), kHoldsDrawing}},
      {"RestoreHistory", {Bind(&App::RestoreHistory), kHoldsDrawing}},
      {"WatchFiles", {Bind(&App::WatchFiles)}},
      {"Flush", {Bind(&App::Flush)}},
      {"ImportDrawingsDialog", {Bind(&App::ImportDrawingsDialog)}},
      {"ImportLibraryPackageDialog", {Bind(&App::ImportLibraryPackageDialog)}},
      {"ExportLibraryDialog", {Bind(&App::ExportLibraryDialog)}},
      {"GetActiveLibrary", {Bind(&App::GetActiveLibrary), kHoldsDrawing}},
      {"SaveActiveLibrary", {Bind(&App::SaveActiveLibrary), kHoldsDrawing}},
      {"ListLibraryPackages", {Bind(&App::ListLibraryPackages)}},
      {"SaveLibraryPackage", {Bind(&App::SaveLibraryPackage), kHoldsDrawing}},
      {"LoadLibraryPackage", {Bind(&App::LoadLibraryPackage), kHoldsDrawing}},
      {"DeleteLibraryPackage", {Bind(&App::DeleteLibraryPackage)}},
      {"RevealLibraries", {Bind(&App::RevealLibraries)}},
  };
  return table;
}

// A call ready to start: bound to its arguments (or why it cannot run), and
// whether it waits its turn.
struct Prepared {
  Result<Bound> call;
  bool holds_drawing = false;
};

Prepared Prepare(App& app, std::string_view method, CallArgs args) {
  const auto& ops = Operations();
  auto op = ops.find(method);
  if (op == ops.end()) return {Fail(Errorf("unknown method %q", "App." + std::string(method)))};
  auto call = op->second.bind(app, args);
  // A call whose arguments did not decode holds nothing: answered at once.
  const bool holds_drawing = call && op->second.holds_drawing;
  return {std::move(call), holds_drawing};
}

}  // namespace

Dispatcher::Dispatcher(App& app) : app_(app), tasks_(kDrawingCalls) {}

Dispatcher::~Dispatcher() { tasks_.Wait(); }

Result<std::string> Dispatcher::Invoke(const std::string& method, const std::string& args_json) {
  auto call = Prepare(app_, method, {args_json}).call;
  if (!call) return Fail(call.error());
  return (*call)();
}

void Dispatcher::Call(std::string_view method, std::string_view args_json,
                      std::function<void(Result<std::string>)> done) {
  // Decoded here, straight from the caller's text: the task holds only the
  // values the operation receives.
  auto prepared = Prepare(app_, method, {args_json});
  Start(std::move(prepared.call), prepared.holds_drawing, std::move(done));
}

void Dispatcher::Call(std::string_view method, std::vector<PlainArg> args,
                      std::function<void(Result<std::string>)> done) {
  auto prepared = Prepare(app_, method, {{}, std::move(args)});
  Start(std::move(prepared.call), prepared.holds_drawing, std::move(done));
}

void Dispatcher::Start(Result<std::function<Result<std::string>()>> call, bool holds_drawing,
                       std::function<void(Result<std::string>)> done) {
  auto task = [call = std::move(call), done = std::move(done)] {
    done(call ? (*call)() : Result<std::string>(Fail(call.error())));
  };
  if (holds_drawing) {
    tasks_.Queue(std::move(task));
  } else {
    tasks_.Go(std::move(task));
  }
}

void Dispatcher::Wait() { tasks_.Wait(); }

std::vector<std::string> Dispatcher::Methods() {
  std::vector<std::string> names;
  for (const auto& [name, op] : Operations()) names.push_back(name);
  return names;
}

}  // namespace vellumix::app
