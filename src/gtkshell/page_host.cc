/*
 * Creates the web context on first use and hands the same one to later callers. Page serving and
 * downloads get pointers into setup_, so the host must outlive the context's use.
 */
#include "gtkshell/page_host.h"

#include "gtkshell/page_scheme.h"

namespace vellumix::gtkshell {

PageHost::~PageHost() {
  if (context_ != nullptr) g_object_unref(context_);
}

WebKitWebContext* PageHost::context() {
  if (context_ == nullptr) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", setup_.data_dir.c_str(), "base-cache-directory",
        setup_.cache_dir.c_str(), nullptr);
    // The context keeps its own reference to the data manager.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    ServePage(context_, setup_.frontend);
    if (setup_.choose_download) {
      HandleDownloads(context_, &setup_.choose_download);
    } else {
      // Without a chooser, a download is cancelled as soon as it starts.
      g_signal_connect(context_, "download-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                         webkit_download_cancel(d);
                       }),
                       nullptr);
    }
  }
  return context_;
}

}  // namespace vellumix::gtkshell
