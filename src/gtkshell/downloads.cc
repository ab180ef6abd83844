#include "gtkshell/downloads.h"

#include <atomic>
#include <thread>

#include "base/format.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/page_hooks.h"
#include "base/path.h"
#include "gtkshell/ui_thread.h"

namespace vellumix::gtkshell {

std::string DownloadTempPath(const std::string& target, unsigned long serial) {
  return path::Join(path::Dir(target),
                    Sprintf(".%s.vellumix-%d.part", path::Base(target), serial));
}

namespace {

// What one download is going to; lives as long as the download object.
struct Target {
  std::string path;  // the user's choice
  std::string temp;  // where the engine writes
  bool failed = false;
};

constexpr char kTargetKey[] = "vellumix-target";

Target* TargetOf(WebKitDownload* download) {
  return static_cast<Target*>(g_object_get_data(G_OBJECT(download), kTargetKey));
}

void OnFailed(WebKitDownload* download, GError* error, gpointer) {
  Target* t = TargetOf(download);
  if (t == nullptr) return;
  t->failed = true;
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    Logf("download to %s failed: %s", t->path, error->message);
  }
  if (!t->temp.empty()) (void)fs::Remove(t->temp);
}

// The page learns where the file it handed out went (it never sees the
// dialog's answer itself).
void TellPage(WebKitDownload* download, const std::string& path) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) return;
  std::string script = CallPageHookWithText(kPageHookDownloaded, path);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void OnFinished(WebKitDownload* download, gpointer) {
  Target* t = TargetOf(download);
  if (t != nullptr && !t->failed && !t->temp.empty()) {
    if (auto st = fs::Rename(t->temp, t->path); !st) {
      Logf("cannot put the download at %s: %v", t->path, st.error());
      (void)fs::Remove(t->temp);
    } else {
      Logf("saved download %s", t->path);
      TellPage(download, t->path);
    }
  }
  g_object_unref(download);  // the reference taken when it started
}

// Runs on the UI thread once the user has answered.
void SetDestination(WebKitDownload* download, const Result<std::string>& chosen) {
  static std::atomic<unsigned long> serial{0};
  if (!chosen || chosen->empty()) {
    if (!chosen) Logf("cannot ask where to save a download: %v", chosen.error());
    webkit_download_cancel(download);
    return;
  }
  auto* t = new Target{.path = *chosen, .temp = DownloadTempPath(*chosen, ++serial)};
  g_object_set_data_full(G_OBJECT(download), kTargetKey, t,
                         [](gpointer p) { delete static_cast<Target*>(p); });
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, t->temp.c_str());
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto* choose = static_cast<const DownloadChooser*>(data);
  g_object_ref(download);
  // The dialog waits for the user; the engine waits for the destination
  // meanwhile, and the window stays live.
  std::thread([choose, download, name = std::string(suggested != nullptr ? suggested : "")] {
    auto chosen = (*choose)(name);
    RunOnUi([download, chosen = std::move(chosen)] {
      SetDestination(download, chosen);
      g_object_unref(download);
    });
  }).detach();
  return TRUE;
}

void OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_object_ref(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), data);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

}  // namespace

void HandleDownloads(WebKitWebContext* context, const DownloadChooser* choose) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnStarted),
                   const_cast<DownloadChooser*>(choose));
}

}  // namespace vellumix::gtkshell
