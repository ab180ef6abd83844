#include "app/dispatcher.h"

#include <map>
#include <tuple>
#include <type_traits>

#include "app/args.h"
#include "base/format.h"

namespace vellumix::app {
namespace {

// The JSON form of each kind of result.
Json ResultJson(const std::string& s) { return s; }
Json ResultJson(bool b) { return b; }
Json ResultJson(const std::vector<std::string>& v) { return v; }
template <typename T>
Json ResultJson(const T& record) {
  if constexpr (requires { vault::ToJson(record); }) {
    return vault::ToJson(record);
  } else {
    return app::ToJson(record);
  }
}

template <typename T>
Result<Json> Answer(T value) {
  return ResultJson(value);
}
template <typename T>
Result<Json> Answer(Result<T> r) {
  if (!r) return Fail(r.error());  // a partial result never reaches the page
  return ResultJson(*r);
}
inline Result<Json> Answer(Status st) {
  if (!st) return Fail(st.error());
  return Json(nullptr);
}

using Handler = std::function<Result<Json>(App&, const std::vector<Json>&)>;

template <size_t I, typename Tuple>
Status DecodeEach(const std::vector<Json>& args, Tuple& out) {
  if constexpr (I == std::tuple_size_v<Tuple>) {
    return Ok();
  } else {
    const Json* v = I < args.size() ? &args[I] : nullptr;
    if (auto st = DecodeArg(v, std::get<I>(out)); !st) {
      return Fail(Errorf("invalid argument %d: %w", I + 1, st.error()));
    }
    return DecodeEach<I + 1>(args, out);
  }
}

template <typename Fn, typename R, typename... A>
Handler BindWith(Fn fn) {
  return [fn](App& app, const std::vector<Json>& args) -> Result<Json> {
    std::tuple<std::decay_t<A>...> decoded;
    if (auto st = DecodeEach<0>(args, decoded); !st) return Fail(st.error());
    return std::apply(
        [&](auto&... a) -> Result<Json> {
          if constexpr (std::is_void_v<R>) {
            (app.*fn)(a...);
            return Json(nullptr);
          } else {
            return Answer((app.*fn)(a...));
          }
        },
        decoded);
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

const std::map<std::string, Handler, std::less<>>& Operations() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"State", Bind(&App::State)},
      {"HasVault", Bind(&App::HasVault)},
      {"Platform", Bind(&App::Platform)},
      {"Locations", Bind(&App::Locations)},
      {"ExpandWindow", Bind(&App::ExpandWindow)},
      {"ChooseVault", Bind(&App::ChooseVault)},
      {"OpenVaultAt", Bind(&App::OpenVaultAt)},
      {"NewVault", Bind(&App::NewVault)},
      {"DefaultVaultParent", Bind(&App::DefaultVaultParent)},
      {"ChooseVaultParent", Bind(&App::ChooseVaultParent)},
      {"RevealVault", Bind(&App::RevealVault)},
      {"List", Bind(&App::List)},
      {"Tree", Bind(&App::Tree)},
      {"Read", Bind(&App::Read)},
      {"Save", Bind(&App::Save)},
      {"ForceSave", Bind(&App::ForceSave)},
      {"CreateDrawing", Bind(&App::CreateDrawing)},
      {"CreateMindMap", Bind(&App::CreateMindMap)},
      {"CreateFolder", Bind(&App::CreateFolder)},
      {"ImportDrawing", Bind(&App::ImportDrawing)},
      {"Rename", Bind(&App::Rename)},
      {"Move", Bind(&App::Move)},
      {"Trash", Bind(&App::Trash)},
      {"ListTrash", Bind(&App::ListTrash)},
      {"RestoreTrash", Bind(&App::RestoreTrash)},
      {"DeleteTrash", Bind(&App::DeleteTrash)},
      {"EmptyTrash", Bind(&App::EmptyTrash)},
      {"Flush", Bind(&App::Flush)},
      {"ImportDrawingsDialog", Bind(&App::ImportDrawingsDialog)},
      {"ImportLibraryPackageDialog", Bind(&App::ImportLibraryPackageDialog)},
      {"ExportLibraryDialog", Bind(&App::ExportLibraryDialog)},
      {"GetActiveLibrary", Bind(&App::GetActiveLibrary)},
      {"SaveActiveLibrary", Bind(&App::SaveActiveLibrary)},
      {"ListLibraryPackages", Bind(&App::ListLibraryPackages)},
      {"SaveLibraryPackage", Bind(&App::SaveLibraryPackage)},
      {"LoadLibraryPackage", Bind(&App::LoadLibraryPackage)},
      {"DeleteLibraryPackage", Bind(&App::DeleteLibraryPackage)},
      {"RevealLibraries", Bind(&App::RevealLibraries)},
  };
  return table;
}

}  // namespace

Dispatcher::Dispatcher(App& app) : app_(app) {}

Dispatcher::~Dispatcher() { tasks_.Wait(); }

Result<std::string> Dispatcher::Invoke(const std::string& method, const std::string& args_json) {
  const auto& ops = Operations();
  auto op = ops.find(method);
  if (op == ops.end()) return Fail(Errorf("unknown method %q", "App." + method));
  auto args = SplitArgs(args_json);
  if (!args) return Fail(args.error());
  auto result = op->second(app_, *args);
  if (!result) return Fail(result.error());
  auto text = ToPageJson(*result);
  if (!text) return Fail(Errorf("cannot encode result: %w", text.error()));
  return text;
}

void Dispatcher::Call(const std::string& method, const std::string& args_json,
                      std::function<void(Result<std::string>)> done) {
  tasks_.Go([this, method, args_json, done = std::move(done)] { done(Invoke(method, args_json)); });
}

void Dispatcher::Wait() { tasks_.Wait(); }

std::vector<std::string> Dispatcher::Methods() {
  std::vector<std::string> names;
  for (const auto& [name, handler] : Operations()) names.push_back(name);
  return names;
}

}  // namespace vellumix::app
