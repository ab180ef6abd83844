#include "gtkshell/navigation_guard.h"

#include <gio/gio.h>

#include <cstring>

#include "base/log.h"
#include "gtkshell/page_scheme.h"

namespace vellumix::gtkshell {

void OpenInBrowser(const std::string& uri) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  const bool web = scheme != nullptr && (std::strcmp(scheme, "http") == 0 ||
                                         std::strcmp(scheme, "https") == 0 ||
                                         std::strcmp(scheme, "mailto") == 0);
  g_free(scheme);
  if (!web) {
    Logf("not opening %s: only web addresses open outside the app", uri);
    return;
  }
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    Logf("cannot open %s: %s", uri, err->message);
    g_error_free(err);
  }
}

namespace {

// Addresses that hold the page's own data (an export, a saved scene): never
// shown in the window, only saved where the user chooses.
bool PageData(const char* uri) {
  return uri != nullptr && (std::strncmp(uri, "blob:", 5) == 0 || std::strncmp(uri, "data:", 5) == 0);
}

bool Allowed(const char* uri) {
  return IsPageAddress(uri) || (uri != nullptr && std::strcmp(uri, "about:blank") == 0);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(nav_decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (PageData(uri)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  if (Allowed(uri) && !new_window) return FALSE;
  webkit_policy_decision_ignore(decision);
  // What the user asked for (a click, a new window) goes to the browser;
  // loads the page starts by itself (frames, scripts) are only refused.
  const bool asked = new_window || webkit_navigation_action_is_user_gesture(action);
  if (asked && uri != nullptr && !IsPageAddress(uri)) {
    (*static_cast<const UriOpener*>(data))(uri);
  } else {
    Logf("refused loading %s in the window", uri ? uri : "");
  }
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void GuardNavigation(WebKitWebView* view, const UriOpener* opener) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy),
                   const_cast<UriOpener*>(opener));
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
}

}  // namespace vellumix::gtkshell
