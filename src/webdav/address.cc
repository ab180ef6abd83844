#include "webdav/address.h"

#include <curl/curl.h>

#include <memory>

#include "base/format.h"
#include "base/unicode.h"
#include "webdav/paths.h"

namespace vellumix::webdav {

namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CharFree {
  void operator()(char* p) const { curl_free(p); }
};

Error urlError(CURLUcode code) { return Error(curl_url_strerror(code)); }

// True when the address has a user (and maybe a password) before its host,
// as in "https://user:secret@nas".
bool hasUserInfo(std::string_view text) {
  size_t start = text.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::string_view authority = text.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return authority.find('@') != std::string_view::npos;
}

// One part of a parsed address; empty when the address has none.
Result<std::string> part(CURLU* u, CURLUPart which, unsigned flags) {
  char* raw = nullptr;
  CURLUcode code = curl_url_get(u, which, &raw, flags);
  std::unique_ptr<char, CharFree> owned(raw);
  if (code == CURLUE_OK) return std::string(raw);
  if (code == CURLUE_NO_PORT || code == CURLUE_NO_HOST) return std::string();
  return Fail(urlError(code));
}


}  // namespace

Result<Address> parseAddress(std::string_view text) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) return Fail(Error("out of memory"));
  CURLUcode code = curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(),
                                CURLU_ALLOW_SPACE);
  if (code != CURLUE_OK) return Fail(urlError(code));
  Address a;
  auto scheme = part(u.get(), CURLUPART_SCHEME, 0);
  auto host = part(u.get(), CURLUPART_HOST, 0);
  auto port = part(u.get(), CURLUPART_PORT, 0);
  auto path = part(u.get(), CURLUPART_PATH, CURLU_URLDECODE);
  if (!scheme) return Fail(scheme.error());
  if (!host) return Fail(host.error());
  if (!port) return Fail(port.error());
  if (!path) return Fail(path.error());
  a.scheme = std::move(*scheme);
  a.host_name = std::move(*host);
  a.host = port->empty() ? a.host_name : a.host_name + ":" + *port;
  a.path = *path == "/" && !text.ends_with('/') ? std::string() : std::move(*path);
  return a;
}

Result<Address> parseEndpoint(std::string_view typed) {
  std::string_view t = TrimSpace(typed);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  if (t.empty()) return Fail(Error("webdav endpoint cannot be empty"));
  // A password in the address would end up in the settings file, the
  // window title and the log; the address is not repeated in the error.
  if (hasUserInfo(t)) return Fail(Error("地址里不能带用户名或密码：请把用户名和密码填在各自的栏里"));
  std::string text(t);
  // A scheme typed in capitals ("HTTP://nas:5005") is still the scheme; it
  // is written in lower case so that it is not taken for a host name.
  if (hasPrefixNoCase(text, "http://")) {
    text.replace(0, 4, "http");
  } else if (hasPrefixNoCase(text, "https://")) {
    text.replace(0, 5, "https");
  } else {
    text.insert(0, "https://");
  }
  auto a = parseAddress(text);
  if (!a) return Fail(Errorf("invalid webdav endpoint %q: %w", text, a.error()));
  return a;
}

}  // namespace vellumix::webdav
