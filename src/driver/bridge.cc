#include "driver/bridge.h"

#include "base/format.h"
#include "base/json_scan.h"
#include "driver/request.h"

namespace vellumix::driver {
namespace {

constexpr std::string_view kAppPrefix = "App.";
constexpr std::string_view kDriverPrefix = "Bridge.";

// Page-form text that never fails: text that is not valid UTF-8 has its bad
// bytes replaced rather than the answer lost.
std::string Dump(const Json& v) {
  if (auto text = ToPageJson(v)) return *text;
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Bridge::Bridge(app::App& app, app::HeadlessShell& shell, app::HeadlessWindow& window, Out out)
    : shell_(shell), window_(window), out_(std::move(out)), dispatcher_(app) {}

void Bridge::Answer(const Json& id, const Result<std::string>& result) {
  // The result, however large, is written as it is, between its frame.
  std::string head = "{\"id\":" + Dump(id);
  std::string error;
  if (result) {
    head += ",\"result\":";
  } else {
    error = ",\"error\":" + Dump(result.error().message());
  }
  const std::string_view parts[] = {head, result ? std::string_view(*result) : error, "}"};
  std::lock_guard lock(out_mu_);
  out_(parts);
}

void Bridge::Stop() {
  std::lock_guard lock(handle_mu_);
  stopped_ = true;
}

void Bridge::Handle(std::string_view line) {
  std::lock_guard lock(handle_mu_);
  if (stopped_) return;
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  // The usual request is read in one pass, its texts decoded straight from
  // the line; anything else takes the general reading below.
  if (auto plain = ReadPlainRequest(line); plain && plain->method.starts_with(kAppPrefix)) {
    CallApp(Json::parse(plain->id), std::string_view(plain->method).substr(kAppPrefix.size()),
            std::move(plain->args));
    return;
  }
  // Scanned rather than parsed: the arguments go on as the text they were,
  // so a member named twice inside them still reaches the dispatcher.
  auto top = ScanJson(line);
  if (!top) {
    Answer(nullptr, Fail(Errorf("invalid request: %w", top.error())));
    return;
  }
  const JsonMember* id = nullptr;
  const JsonMember* method = nullptr;
  const JsonMember* args = nullptr;
  if (top->kind == JsonKind::kObject) {
    for (const auto& m : top->members) {
      if (m.key == "id") id = &m;
      if (m.key == "method") method = &m;
      if (m.key == "args") args = &m;
    }
  }
  bool good_id = id && (id->kind == JsonKind::kNumber || id->kind == JsonKind::kString);
  if (!good_id || !method || method->kind != JsonKind::kString ||
      (args && args->kind != JsonKind::kArray && args->kind != JsonKind::kNull)) {
    Answer(nullptr, Fail(Error("invalid request: want {\"id\": number or string, \"method\": "
                               "text, \"args\": [...]}")));
    return;
  }
  Json id_value = Json::parse(id->raw);
  std::string name = DecodeJsonString(method->raw);
  std::string_view args_text = args ? args->raw : "[]";
  if (name.starts_with(kDriverPrefix)) {
    Answer(id_value, Driver(std::string_view(name).substr(kDriverPrefix.size()),
                            Json::parse(args_text)));
    return;
  }
  if (!name.starts_with(kAppPrefix)) {
    Answer(id_value, Fail(Errorf("unknown method %q", name)));
    return;
  }
  // The arguments are decoded straight from the line.
  CallApp(id_value, std::string_view(name).substr(kAppPrefix.size()), args_text);
}

template <typename Args>
void Bridge::CallApp(const Json& id, std::string_view method, Args args) {
  dispatcher_.Call(method, std::move(args), [this, id](Result<std::string> r) { Answer(id, r); });
}

Result<std::string> Bridge::Driver(std::string_view method, const Json& args) {
  Json result;
  if (method == "QueueDialog") {
    std::vector<std::string> paths;
    if (args.is_array() && !args.empty() && !args[0].is_null()) {
      if (!args[0].is_array()) return Fail(Error("invalid argument 1: want a list of paths"));
      for (const auto& p : args[0]) {
        if (!p.is_string()) return Fail(Error("invalid argument 1: want a list of paths"));
        paths.push_back(p.get<std::string>());
      }
    }
    shell_.QueueDialog(std::move(paths));
  } else if (method == "Revealed") {
    result = shell_.Revealed();
  } else if (method == "Dialogs") {
    result = Json::array();
    for (const auto& d : shell_.Dialogs()) result.push_back(app::ToJson(d));
  } else if (method == "Focus") {
    if (!args.is_array() || args.empty() || !args[0].is_boolean()) {
      return Fail(Error("invalid argument 1: want true or false"));
    }
    window_.SetFocused(args[0].get<bool>());
    shell_.Drain();  // the focus listener runs on the UI thread
  } else if (method == "PageCalls") {
    result = window_.TakePageCalls();
  } else if (method == "Window") {
    shell_.Drain();  // centring runs on the UI thread
    result = app::ToJson(window_.State());
  } else {
    return Fail(Errorf("unknown method %q", std::string(kDriverPrefix) + std::string(method)));
  }
  return Dump(result);
}

void Bridge::Wait() { dispatcher_.Wait(); }

}  // namespace vellumix::driver
