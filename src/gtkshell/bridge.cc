#include "gtkshell/bridge.h"

#include "base/json_text.h"
#include "gtkshell/page_scheme.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {
namespace {

constexpr char kHandlerName[] = "vellumixApp";

// window.App answers any operation name; the native side decides which
// exist. Answers come back as JSON text so that every value keeps its exact
// JSON form; a rejection carries the error's full text as its message.
constexpr char kBridgeScript[] = R"JS((() => {
  const post = window.webkit.messageHandlers.vellumixApp;
  const call = (method, args) =>
    post.postMessage([method, JSON.stringify(args)]).then(
      (text) => JSON.parse(text),
      (err) => { throw new Error(typeof err === 'string' ? err : (err && err.message) || String(err)); });
  const app = new Proxy({}, {
    get: (_, name) => (typeof name === 'string' && name !== 'then')
      ? (...args) => call(name, args) : undefined,
  });
  Object.defineProperty(window, 'App', { value: app, writable: false, configurable: false });
})();)JS";

struct BridgeContext {
  WebKitWebView* view;
  const CallHandler* handler;
};

void Reject(WebKitScriptMessageReply* reply, const char* text) {
  webkit_script_message_reply_return_error_message(reply, text);
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* ctx = static_cast<BridgeContext*>(data);
  // Only the app's own page may reach the native side.
  if (!IsPageAddress(webkit_web_view_get_uri(ctx->view))) {
    Reject(reply, "not allowed");
    return TRUE;
  }
  if (!jsc_value_is_array(value)) {
    Reject(reply, "malformed call");
    return TRUE;
  }
  JSCValue* method_v = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* args_v = jsc_value_object_get_property_at_index(value, 1);
  const bool ok = jsc_value_is_string(method_v) && jsc_value_is_string(args_v);
  char* method = ok ? jsc_value_to_string(method_v) : nullptr;
  char* args = ok ? jsc_value_to_string(args_v) : nullptr;
  g_object_unref(method_v);
  g_object_unref(args_v);
  if (!ok) {
    Reject(reply, "malformed call");
    return TRUE;
  }
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  (*ctx->handler)(method, args, [js, reply](Result<std::string> answer) {
    // Answers settle on the UI thread in the order the calls finish.
    RunOnUi([js, reply, answer = std::move(answer)] {
      if (answer) {
        // ASCII text crosses to the page as compact 8-bit strings, in half
        // the room and converted fastest.
        auto ascii = AsciiJson(*answer);
        JSCValue* text = jsc_value_new_string(js, ascii ? ascii->c_str() : answer->c_str());
        webkit_script_message_reply_return_value(reply, text);
        g_object_unref(text);
      } else {
        Reject(reply, answer.error().what());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  g_free(method);
  g_free(args);
  return TRUE;
}

}  // namespace

void InstallBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                   const CallHandler* handler) {
  WebKitUserScript* script = webkit_user_script_new(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                          nullptr);
  auto* ctx = new BridgeContext{view, handler};
  g_signal_connect_data(manager, "script-message-with-reply-received::vellumixApp",
                        G_CALLBACK(OnMessage), ctx,
                        [](gpointer d, GClosure*) { delete static_cast<BridgeContext*>(d); },
                        GConnectFlags(0));
}

}  // namespace vellumix::gtkshell
