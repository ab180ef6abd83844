// What every window of the app shares: the web context with its data and
// cache folders, the page served from the frontend folder, the call handler
// behind window.App, where outside addresses go and where downloads go.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "gtkshell/bridge.h"
#include "gtkshell/downloads.h"
#include "gtkshell/navigation_guard.h"

namespace vellumix::gtkshell {

struct PageSetup {
  std::string data_dir;   // the web engine's own data ("userData")
  std::string cache_dir;  // its cache ("cache")
  std::string frontend;   // folder served as the page (absolute)
  CallHandler call;
  UriOpener opener = OpenInBrowser;
  DownloadChooser choose_download;  // none: downloads go nowhere
};

class PageHost {
 public:
  explicit PageHost(PageSetup setup) : setup_(std::move(setup)) {}
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  PageSetup& setup() { return setup_; }
  // Made on first use, on the UI thread once GTK is up.
  WebKitWebContext* context();

 private:
  PageSetup setup_;
  WebKitWebContext* context_ = nullptr;
};

}  // namespace vellumix::gtkshell
