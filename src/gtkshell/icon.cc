/*
 * Turns PNG bytes into a GDK image and can install it as the default icon for the application's
 * windows. SetDefaultIcon decodes first, so a bad image leaves the old default in place.
 */
#include "gtkshell/icon.h"

#include "base/format.h"

namespace vellumix::gtkshell {

Result<GdkPixbuf*> DecodePng(std::string_view png) {
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &err);
  if (loader != nullptr &&
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              &err) &&
      gdk_pixbuf_loader_close(loader, &err)) {
    // The loader owns its image, so an extra reference is taken before the loader goes.
    GdkPixbuf* image = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    g_object_unref(loader);
    return image;
  }
  Error out(Sprintf("cannot decode the icon: %s", err != nullptr ? err->message : "no image"));
  if (err != nullptr) g_error_free(err);
  if (loader != nullptr) {
    // A loader must be closed before its last reference is dropped; a second error adds nothing to
    // the first.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
  return Fail(out);
}

Status SetDefaultIcon(std::string_view png) {
  auto image = DecodePng(png);
  if (!image) return Fail(image.error());
  gtk_window_set_default_icon(*image);
  g_object_unref(*image);
  return Ok();
}

}  // namespace vellumix::gtkshell
