#include <gtest/gtest.h>

#include "webdav/address.h"
#include "webdav/client.h"
#include "webdav/paths.h"
#include "webdav/redirect.h"

namespace vellumix::webdav {
namespace {

TEST(EndpointTest, Normalised) {
  struct Case {
    const char* typed;
    const char* scheme;
    const char* host;
    const char* path;
  } cases[] = {
      {"  https://nas:5006/dav//  ", "https", "nas:5006", "/dav"},
      {"nas:5006", "https", "nas:5006", ""},
      {"http://nas", "http", "nas", ""},
      {"HTTP://nas:5005", "http", "nas:5005", ""},  // capitals are still the scheme
      {"Https://nas/共享/画", "https", "nas", "/共享/画"},
      {"https://nas/my%20drawings", "https", "nas", "/my drawings"},
      {"https://[::1]:5006/dav", "https", "[::1]:5006", "/dav"},
      {"https://nas/mail@home", "https", "nas", "/mail@home"},  // "@" in the path is no login
  };
  for (const auto& c : cases) {
    auto a = parseEndpoint(c.typed);
    ASSERT_TRUE(a) << c.typed << ": " << a.error().message();
    EXPECT_EQ(a->scheme, c.scheme) << c.typed;
    EXPECT_EQ(a->host, c.host) << c.typed;
    EXPECT_EQ(a->path, c.path) << c.typed;
  }
}

TEST(EndpointTest, Refused) {
  for (const char* typed : {"", "   ", "/", " // "}) {
    auto c = NewClient({.endpoint = typed});
    ASSERT_FALSE(c) << typed;
    EXPECT_EQ(c.error().message(), "webdav endpoint cannot be empty");
  }
  // A login in the address would be stored and shown with it; the error
  // does not repeat it.
  for (const char* typed : {"https://u:secret@nas", "u:secret@nas:5006/dav", "http://u@nas", "https://:secret@nas"}) {
    auto c = NewClient({.endpoint = typed});
    ASSERT_FALSE(c) << typed;
    EXPECT_EQ(c.error().message(), "地址里不能带用户名或密码：请把用户名和密码填在各自的栏里");
  }
  auto c = NewClient({.endpoint = "https://nas:port"});
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().message().starts_with("invalid webdav endpoint \"https://nas:port\": "))
      << c.error().message();
}

TEST(PathTest, Compose) {
  struct Case {
    const char* base;
    const char* p;
    const char* want;
  } cases[] = {
      {"/dav", "Drawings/x.excalidraw", "/dav/Drawings/x.excalidraw"},
      {"", "/", "/"},
      {"", "", "/"},
      {"/dav", "", "/dav"},
      {"/dav", "/", "/dav/"},
      {"/dav", "a/", "/dav/a/"},
      {"/dav", "../../x", "/dav/x"},  // never above the endpoint
      {"/dav", "//a//./b/../c", "/dav/a/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(composePath(c.base, c.p), c.want) << c.base << " " << c.p;
}

TEST(PathTest, RawEncodingEscapesOnlyFourBytes) {
  EXPECT_EQ(encodeRawURIPath("/dav/a b#c%d?e/草图.excalidraw"),
            "/dav/a%20b%23c%25d%3Fe/草图.excalidraw");
  EXPECT_EQ(encodeRawURIPath("/a+b&c=d;e'(f)"), "/a+b&c=d;e'(f)");
}

TEST(PathTest, Addresses) {
  auto c = NewClient({.endpoint = "http://nas:5005/dav/"});
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)->buildRawURL("我的 图#1.excalidraw"), "http://nas:5005/dav/我的%20图%231.excalidraw");
  EXPECT_EQ((*c)->buildURL("a b/草"), "http://nas:5005/dav/a%20b/%E8%8D%89");
}

TEST(PathTest, NormalizeAndETag) {
  EXPECT_EQ(normalizePath("dav\\a\\b/"), "/dav/a/b");
  EXPECT_EQ(normalizePath("/"), "/");
  EXPECT_EQ(normalizePath("//a/../b/"), "/b");
  EXPECT_EQ(cleanETag(" W/\"abc\" "), "abc");
  EXPECT_EQ(cleanETag("\"abc\""), "abc");
  EXPECT_EQ(cleanETag("abc"), "abc");
  EXPECT_EQ(cleanETag(""), "");
}

TEST(PathTest, AddressPath) {
  EXPECT_EQ(addressPath("/dav/My%20Drawings/"), "/dav/My Drawings/");
  EXPECT_EQ(addressPath("https://nas:5006/dav/%E8%8D%89"), "/dav/草");
  EXPECT_EQ(addressPath("dav/x?y#z"), "dav/x");
  EXPECT_EQ(addressPath("//host/p"), "/p");
  EXPECT_FALSE(addressPath("/bad%zz"));
  EXPECT_EQ(addressPath("mailto:x"), "");  // a scheme without a path
  EXPECT_FALSE(addressPath("1a:b/x"));      // no scheme, yet a colon in the first element
}

TEST(RedirectTest, HeadersMethodAndBody) {
  Request first;
  first.method = "PUT";
  first.to = {"https", "nas:5006", "nas", "/dav/a"};
  first.headers = {{"Authorization", "Basic eA=="}, {"Depth", "1"}, {"Content-Type", "x"}};
  std::string data = "content";
  first.body = data;

  struct Case {
    const char* host;
    int status;
    const char* method;
    bool auth;
    bool body;
  } cases[] = {
      {"nas", 301, "PUT", true, true},  // a PUT keeps its body on every redirect
      {"files.nas", 302, "PUT", true, true},
      {"evil.example", 307, "PUT", false, true},
      {"anas", 308, "PUT", false, true},  // a suffix that is not a sub-domain
      {"nas", 301, "PROPFIND", true, false},
      {"nas", 303, "MOVE", true, false},
      {"nas", 307, "PROPFIND", true, true},
  };
  for (const auto& c : cases) {
    Request prev = first;
    prev.method = c.method;
    Request next = redirected(first, prev, c.status, {"https", c.host, c.host, "/dav/b c"});
    EXPECT_EQ(next.method, c.method) << c.host << c.status;
    EXPECT_EQ(!next.Header("Authorization").empty(), c.auth) << c.host << c.status;
    EXPECT_EQ(next.body.has_value(), c.body) << c.host << c.status << c.method;
    EXPECT_EQ(next.Header("Depth"), "1");
    EXPECT_EQ(next.raw_target, "/dav/b%20c");
  }
}

}  // namespace
}  // namespace vellumix::webdav
