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
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    ServePage(context_, setup_.frontend);
  }
  return context_;
}

}  // namespace vellumix::gtkshell
