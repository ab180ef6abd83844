#include "gtkshell/bridge.h"

#include "base/json_text.h"
#include "gtkshell/page_scheme.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {
namespace {

constexpr char kHandlerName[] = "vellumixApp";
// The handler lives in a script world of its own, where only the script
// below runs, and only in the top frame: no frame, and no script of the
// page, can post to it directly.
constexpr char kWorldName[] = "vellumix";

// The page's window.App (its main world, top frame only) answers any
// operation name; the native side decides which exist. A call crosses to
// the bridge's world as an event on the document whose detail is a plain
// text (texts cross worlds as they are, objects would be copied): the call's
// number, its name as JSON and its arguments as JSON, a line each. The
// answer comes back as an event named for the call: its JSON text, or the
// error's full text as a rejection's message.
constexpr char kPageScript[] = R"JS((() => {
  let last = 0;
  const call = (method, args) => new Promise((resolve, reject) => {
    const id = ++last;
    const settled = (fn) => (e) => {
      document.removeEventListener('vellumix-resolve:' + id, ok);
      document.removeEventListener('vellumix-reject:' + id, failed);
      fn(e.detail);
    };
    const ok = settled((text) => {
      try { resolve(JSON.parse(text)); } catch (err) { reject(err); }
    });
    const failed = settled((message) => reject(new Error(message)));
    document.addEventListener('vellumix-resolve:' + id, ok);
    document.addEventListener('vellumix-reject:' + id, failed);
    document.dispatchEvent(new CustomEvent('vellumix-call', {
      detail: id + '\n' + JSON.stringify(method) + '\n' + JSON.stringify(args),
    }));
  });
  const app = new Proxy({}, {
    get: (_, name) => (typeof name === 'string' && name !== 'then')
      ? (...args) => call(name, args) : undefined,
  });
  Object.defineProperty(window, 'App', { value: app, writable: false, configurable: false });
})();)JS";

// The bridge's own world: takes the page's calls to the native side.
constexpr char kWorldScript[] = R"JS((() => {
  const post = window.webkit.messageHandlers.vellumixApp;
  document.addEventListener('vellumix-call', (e) => {
    const text = e.detail;
    if (typeof text !== 'string') return;
    const a = text.indexOf('\n');
    const b = text.indexOf('\n', a + 1);
    if (a < 0 || b < 0) return;
    const id = text.slice(0, a);
    const answer = (kind, detail) =>
      document.dispatchEvent(new CustomEvent('vellumix-' + kind + ':' + id, { detail }));
    let method;
    try { method = JSON.parse(text.slice(a + 1, b)); } catch (err) { method = null; }
    if (typeof method !== 'string') return answer('reject', 'malformed call');
    post.postMessage([method, text.slice(b + 1)]).then(
      (value) => answer('resolve', value),
      (err) => answer('reject',
        typeof err === 'string' ? err : (err && err.message) || String(err)));
  });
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
  // Only the app's own page may reach the native side: the top frame alone
  // reaches the handler, and it must show the app's address.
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

void AddScript(WebKitUserContentManager* manager, WebKitUserScript* script) {
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void InstallBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                   const CallHandler* handler) {
  AddScript(manager, webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    nullptr, nullptr));
  AddScript(manager, webkit_user_script_new_for_world(
                                 kWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName, nullptr,
                                 nullptr));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                          kWorldName);
  auto* ctx = new BridgeContext{view, handler};
  g_signal_connect_data(manager, "script-message-with-reply-received::vellumixApp",
                        G_CALLBACK(OnMessage), ctx,
                        [](gpointer d, GClosure*) { delete static_cast<BridgeContext*>(d); },
                        GConnectFlags(0));
}

}  // namespace vellumix::gtkshell
