/*
 * Answers requests on the page's scheme with files read whole from the frontend folder. ServePage
 * registers Answer with the root as its data; Answer checks the address, has ResolvePagePath find
 * the file, and sends the bytes with their content type or fails the request through Refuse.
 */
#include "gtkshell/page_scheme.h"

#include <libsoup/soup.h>

#include <cstring>

#include "base/fs.h"
#include "base/log.h"
#include "gtkshell/mime_types.h"
#include "gtkshell/page_path.h"

namespace vellumix::gtkshell {

bool IsPageAddress(const char* uri) {
  const size_t n = std::strlen(kPageAddress);
  return uri != nullptr && std::strncmp(uri, kPageAddress, n) == 0;
}

namespace {

// The error code is "not found" whatever the cause; only the message differs.
void Refuse(WebKitURISchemeRequest* request, const Error& err) {
  GError* gerr = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, err.what());
  webkit_uri_scheme_request_finish_error(request, gerr);
  g_error_free(gerr);
}

void Answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* root = static_cast<const std::string*>(data);
  // Only the page's own host is served.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!IsPageAddress(uri) && std::strcmp(uri, kPageOrigin) != 0) {
    Refuse(request, Error("not a page address"));
    return;
  }
  auto file = ResolvePagePath(*root, webkit_uri_scheme_request_get_path(request));
  if (!file) {
    Refuse(request, file.error());
    return;
  }
  auto data_text = fs::ReadFile(*file);
  if (!data_text) {
    Refuse(request, data_text.error());
    return;
  }
  const gssize size = static_cast<gssize>(data_text->size());
  // g_bytes_new copies the text, so the stream does not depend on data_text.
  GBytes* bytes = g_bytes_new(data_text->data(), data_text->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The bare type for WebKit's own checks, the charset through the header.
  const std::string type(MimeTypeFor(*file));
  // "text/css; charset=utf-8" is cut to "text/css"; a type without a semicolon passes whole, as
  // find gives npos.
  webkit_uri_scheme_response_set_content_type(response, type.substr(0, type.find(';')).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers, so they are not freed below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void ServePage(WebKitWebContext* context, const std::string& root) {
  // The root is handed over as a bare pointer with no destroy function, as it stays the caller's.
  webkit_web_context_register_uri_scheme(context, kPageScheme, Answer,
                                         const_cast<std::string*>(&root), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure so that the page gets crypto, workers and modules like an https page.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace vellumix::gtkshell
