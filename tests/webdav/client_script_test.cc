// The client against a scripted server: exact statuses, redirects, faults
// and what travels on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "dav/script_server.h"
#include "webdav/client.h"
#include "webdav/redirect.h"
#include "webdav/transport.h"

namespace vellumix::webdav {
namespace {

using testing::HttpExchange;
using testing::HttpReply;
using testing::HttpScriptServer;

// Runs a WebDAV client against an HTTP server whose replies each test scripts with a lambda, then
// checks both what the caller gets back and what the server recorded. The usual path is to start
// the server, get a client for its address from clientFor, make calls with a deadline from soon,
// and read requests(). That list is in order of arrival and also counts redirected, repeated and
// re-sent requests, so one call may fill several slots and the indices used in the tests depend on
// the order of the calls. A few tests skip the client and drive the transport, the redirect rule
// or the XML parser directly.
constexpr auto kWait = std::chrono::seconds(20);

// The smallest multistatus body that describes one file: 3 bytes long with the ETag "e1". The href
// goes in as given, without XML escaping, so a target holding & or < would break the document.
// Handlers mostly pass the request target back, which makes the answer name the resource that was
// asked for.
std::string oneFile(std::string_view href) {
  return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
         std::string(href) +
         "</D:href><D:propstat><D:prop><D:getcontentlength>3</D:getcontentlength>"
         "<D:getetag>\"e1\"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
         "</D:propstat></D:response></D:multistatus>";
}

// The default login u and p is what the tests expect as "Basic dTpw", the base64 of "u:p";
// changing a default means changing those strings too.
std::unique_ptr<Client> clientFor(const HttpScriptServer& s, std::string path = "",
                                  std::string user = "u", std::string password = "p") {
  auto c = NewClient({.endpoint = s.url() + path, .user = user, .password = password});
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that yields
  // a value.
  EXPECT_TRUE(c);
  return std::move(*c);
}

// Called anew for each request, so that the 20 seconds count from that request and not from the
// start of the test.
Deadline soon() { return Deadline::After(kWait); }

TEST(ScriptedClientTest, RequestTargetsTravelRaw) {
  HttpScriptServer s([](const HttpExchange& ex) {
    // Stat needs a 207 with a body it can parse; the PUT and the MOVE are content with a bare 201.
    return ex.method == "PROPFIND" ? HttpReply::Status(207, oneFile(ex.target)) : HttpReply::Status(201);
  });
  auto c = clientFor(s, "/dav");
  // Holds the characters that change the meaning of an address when left alone: # starts a
  // fragment, ? starts a query, % starts an escape and a space ends the target in the request
  // line. The Chinese letters test the opposite case, bytes that must stay as they are.
  const std::string name = "草图 #1 100% 好?.excalidraw";
  ASSERT_TRUE(c->Stat(soon(), name));
  ASSERT_TRUE(c->WriteFile(soon(), "a b/" + name, "{}", ""));
  ASSERT_TRUE(c->Move(soon(), name, "x/" + name, false));
  auto reqs = s.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // Only the space, #, % and ? are escaped; the UTF-8 letters travel raw.
  const std::string raw = "/dav/草图%20%231%20100%25%20好%3F.excalidraw";
  EXPECT_EQ(reqs[0].target, raw);
  EXPECT_EQ(reqs[0].method, "PROPFIND");
  EXPECT_EQ(reqs[0].Header("Depth"), "0");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/xml; charset=\"utf-8\"");
  EXPECT_EQ(reqs[0].body.size(), 215u);
  EXPECT_EQ(reqs[0].Header("User-Agent"), "Vellumix-WebDAV/1.0");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Basic dTpw");
  // substr(5) cuts off "/dav/", leaving the encoded name to be put behind another folder.
  EXPECT_EQ(reqs[1].target, "/dav/a%20b/" + raw.substr(5));
  EXPECT_EQ(reqs[1].Header("Content-Type"), "application/json; charset=utf-8");
  // The empty last argument of WriteFile means an unconditional write, so no If-Match may be sent.
  EXPECT_FALSE(reqs[1].HasHeader("If-Match"));
  // Destination is a full address with scheme and host, unlike the request target, which is only a
  // path.
  EXPECT_EQ(reqs[2].Header("Destination"), s.url() + "/dav/x/" + raw.substr(5));
  EXPECT_EQ(reqs[2].Header("Overwrite"), "F");
}

// The header is left out only when both user and password are empty. A password alone still gives
// one: "OnB3" is the base64 of ":pw". The third case shows that a user name is encoded as its
// UTF-8 bytes, with the colon kept before an empty password.
TEST(ScriptedClientTest, Credentials) {
  struct Case {
    const char* user;
    const char* password;
    const char* want;  // nullptr: no header
  } cases[] = {{"", "", nullptr}, {"", "pw", "Basic OnB3"}, {"用户", "", "Basic 55So5oi3Og=="}};
  for (const auto& c : cases) {
    HttpScriptServer s([](const HttpExchange&) { return HttpReply::Status(200); });
    auto client = clientFor(s, "", c.user, c.password);
    ASSERT_TRUE(client->Ping(soon()));
    auto ex = s.requests().at(0);
    EXPECT_EQ(ex.method, "OPTIONS");
    EXPECT_EQ(ex.target, "/");
    if (c.want) {
      EXPECT_EQ(ex.Header("Authorization"), c.want);
    } else {
      EXPECT_FALSE(ex.HasHeader("Authorization"));
    }
  }
}

// Ping asks whether a server is there and accepts the login, not whether the folder exists, so 404
// and 405 count as success. The 302 has no Location header and is therefore a final answer too.
TEST(ScriptedClientTest, PingStatuses) {
  struct Case {
    int status;
    const char* want;  // "" for success
  } cases[] = {
      {200, ""}, {204, ""}, {302, ""}, {404, ""}, {405, ""},
      {401, "群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 401)"},
      {403, "群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 403)"},
      {500, "群晖 WebDAV 返回错误代码 HTTP 500"},
      {400, "群晖 WebDAV 返回错误代码 HTTP 400"},
  };
  for (const auto& c : cases) {
    HttpScriptServer s([&](const HttpExchange&) { return HttpReply::Status(c.status); });
    auto st = clientFor(s, "/dav")->Ping(soon());
    EXPECT_EQ(st ? "" : st.error().message(), c.want) << c.status;
    // Callers can tell a refused login by the error's identity, without reading the text; a 500 or
    // 400 fails as well but must not match.
    EXPECT_EQ(!st && st.error().Is(ErrAuthDenied), c.status == 401 || c.status == 403) << c.status;
    // The base path was given as "/dav"; the client asks for it as a folder, with a slash at the
    // end.
    EXPECT_EQ(s.requests().at(0).target, "/dav/");
  }
  // Relies on nothing listening on port 1, so the connection is refused. Only the start of the
  // message is compared, since the rest comes from the layers below.
  auto gone = NewClient({.endpoint = "http://127.0.0.1:1"});
  auto st = (*gone)->Ping(soon());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("无法连接群晖 WebDAV 服务: ")) << st.error().message();
}

// The same status can mean different things for different methods, which is why each row names its
// operation. A 404 is success for DELETE, as the resource is gone either way, but an error for
// MOVE; a 405 is success for MKCOL, where it says that the folder already exists. A 207 fails
// DELETE and MOVE, because it reports results for single members and some may have failed.
TEST(ScriptedClientTest, StatusTables) {
  struct Case {
    int status;
    std::function<std::string(Client&)> op;
    std::string want;  // "ok", a named error's text, or a message
  };
  // The operations return different result types; this generic lambda reduces each to a string so
  // that one table can hold them all.
  auto err = [](auto r) { return r ? std::string("ok") : r.error().message(); };
  // The deadline is made inside the lambda, when the row runs, and not when the table is built.
  auto stat = [&](Client& c) { return err(c.Stat(soon(), "a")); };
  auto get = [&](Client& c) { return err(c.ReadFile(soon(), "a")); };
  auto put = [&](Client& c) { return err(c.WriteFile(soon(), "a", "x", "")); };
  auto mkcol = [&](Client& c) { return err(c.Mkdir(soon(), "a")); };
  auto del = [&](Client& c) { return err(c.Delete(soon(), "a")); };
  auto move = [&](Client& c) { return err(c.Move(soon(), "a", "b", false)); };
  const std::string denied = ErrAuthDenied.message();
  const Case cases[] = {
      {404, stat, ErrNotFound.message()}, {401, stat, denied}, {500, stat, "PROPFIND 响应错误代码: 500"},
      {200, get, "ok"}, {206, get, "ok"}, {404, get, ErrNotFound.message()}, {403, get, denied},
      {304, get, "GET 响应代码: 304"},
      {201, put, "ok"}, {204, put, "ok"}, {412, put, ErrPreconditionFailed.message()},
      {401, put, denied}, {409, put, "PUT 响应代码: 409"}, {507, put, "PUT 响应代码: 507"},
      {201, mkcol, "ok"}, {200, mkcol, "ok"}, {405, mkcol, "ok"}, {403, mkcol, denied}, {409, mkcol, "MKCOL 响应代码: 409"},
      {204, del, "ok"}, {200, del, "ok"}, {202, del, "ok"}, {404, del, "ok"}, {401, del, denied}, {207, del, "DELETE 响应代码: 207"},
      {201, move, "ok"}, {204, move, "ok"}, {412, move, ErrPreconditionFailed.message()},
      {403, move, denied}, {200, move, "ok"}, {207, move, "MOVE 响应代码: 207"},
      {404, move, ErrNotFound.message()}, {423, move, "MOVE 响应代码: 423"},
  };
  for (const auto& c : cases) {
    // The body "x" is not XML, so a 207 row for stat would fail in the parser and not test the
    // status.
    HttpScriptServer s([&](const HttpExchange&) { return HttpReply::Status(c.status, "x"); });
    auto client = clientFor(s);
    EXPECT_EQ(c.op(*client), c.want) << c.status << " " << s.requests().at(0).method;
  }
}

// ETags are kept bare inside the program. Reading strips the weak mark and the quotes, so W/"v1"
// becomes v1; writing puts quotes around a bare abc but leaves an already quoted "q" alone instead
// of quoting it twice.
TEST(ScriptedClientTest, ReadAndWriteETags) {
  HttpScriptServer s([](const HttpExchange& ex) {
    if (ex.method == "GET") return HttpReply::Status(200, "content").With("ETag", "W/\"v1\"");
    return HttpReply::Status(201).With("ETag", "\"v2\"");
  });
  auto c = clientFor(s);
  auto got = c->ReadFile(soon(), "a");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, "content");
  EXPECT_EQ(got->etag, "v1");
  EXPECT_EQ(c->WriteFile(soon(), "a", "x", "abc").value(), "v2");
  EXPECT_TRUE(c->WriteFile(soon(), "a", "x", "\"q\"").has_value());
  EXPECT_TRUE(c->CreateFile(soon(), "a", "").has_value());
  auto reqs = s.requests();
  // Index 0 is the GET, so the three writes start at 1.
  EXPECT_EQ(reqs[1].Header("If-Match"), "\"abc\"");
  EXPECT_EQ(reqs[2].Header("If-Match"), "\"q\"");
  // If-None-Match with a star makes the PUT succeed only where nothing exists yet, which is what
  // sets CreateFile apart from an unconditional WriteFile.
  EXPECT_EQ(reqs[3].Header("If-None-Match"), "*");
  // An empty file must still announce its length.
  EXPECT_EQ(reqs[3].Header("Content-Length"), "0");
}

TEST(ScriptedClientTest, SlashRetryOn405) {
  HttpScriptServer s([](const HttpExchange& ex) {
    // Plays a server that knows a folder only under its name with a slash. Stat tries "/Vault",
    // gets 405, and repeats the request as "/Vault/".
    if (ex.target == "/Vault") return HttpReply::Status(405);
    if (ex.target == "/Vault/") return HttpReply::Status(207, oneFile("/Vault/"));
    return HttpReply::Status(405);
  });
  auto c = clientFor(s);
  auto fi = c->Stat(soon(), "Vault");
  ASSERT_TRUE(fi) << fi.error().message();
  // The reply from oneFile has no resourcetype, so the trailing slash alone marks this as a
  // folder.
  EXPECT_TRUE(fi->is_dir);
  auto bad = c->Stat(soon(), "/Other");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "群晖 WebDAV 返回 405 (方法不被允许)：请检查路径 \"/Other\" "
            "在群晖中是否属于已创建的共享文件夹，且当前账号拥有该文件夹的 WebDAV 访问权限");
  // Once the retry has failed too, the caller gets the explanation above in place of the bare 405
  // error, so code that tests for ErrMethodNotAllowed will not match it.
  EXPECT_FALSE(bad.error().Is(ErrMethodNotAllowed));
  auto reqs = s.requests();
  // Two requests for each Stat, the plain one and the one with the slash.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[3].target, "/Other/");
}

TEST(ScriptedClientTest, ReadDirDropsTheFolderItself) {
  // After a redirect the server names the folder by the new path: it must
  // still not list itself.
  HttpScriptServer s([](const HttpExchange& ex) {
    // The listing that follows names "/new/" while the caller asked for "/old/", so comparing
    // entries with the requested path would leave the folder in its own list.
    if (ex.target == "/old/") return HttpReply::Status(301).With("Location", "/new/");
    if (ex.target == "/new/") {
      return HttpReply::Status(207,
          "<multistatus xmlns=\"DAV:\"><response><href>/new/</href><propstat><prop>"
          "<resourcetype><collection/></resourcetype></prop></propstat></response>"
          "<response><href>/new/a</href><propstat><prop/></propstat></response></multistatus>");
    }
    // Serves "/e/": the folder is the single entry and is not marked as a collection, so it has to
    // be dropped by its path and the list ends up empty.
    return HttpReply::Status(207, "<multistatus xmlns=\"DAV:\"><response><href>/e/</href>"
                                  "<propstat><prop/></propstat></response></multistatus>");
  });
  auto c = clientFor(s);
  auto moved = c->ReadDir(soon(), "old");
  ASSERT_TRUE(moved) << moved.error().message();
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ(moved->at(0).path, "/new/a");
  auto empty = c->ReadDir(soon(), "/e");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(s.requests().back().Header("Depth"), "1");
}

TEST(ScriptedClientTest, RedirectChains) {
  // Atomic because the handler reads it on the server's side while the test changes it between
  // calls.
  std::atomic<int> hops{0};
  HttpScriptServer s([&](const HttpExchange& ex) {
    // The number at the end of the target is the position in the chain: "/r/3" gives 3 and is sent
    // on to "/r/4" as long as 3 is below hops.
    int n = std::stoi(ex.target.substr(ex.target.rfind('/') + 1));
    if (n < hops) return HttpReply::Status(301).With("Location", "/r/" + std::to_string(n + 1));
    return HttpReply::Status(207, oneFile(ex.target));
  });
  auto c = clientFor(s);
  hops = 9;  // the tenth request gets the resource
  ASSERT_TRUE(c->Stat(soon(), "r/0"));
  auto reqs = s.requests();
  ASSERT_EQ(reqs.size(), 10u);
  for (const auto& ex : reqs) {
    EXPECT_EQ(ex.method, "PROPFIND");  // kept after 301
    EXPECT_EQ(ex.Header("Depth"), "0");
    EXPECT_EQ(ex.Header("Authorization"), "Basic dTpw");
  }
  EXPECT_EQ(reqs[1].body, "");  // 301: repeated without its body
  // Now "/r/0" to "/r/9" all redirect. Those are ten requests, and the client gives up instead of
  // asking for "/r/10", so the total rises from 10 to exactly 20.
  hops = 10;
  auto st = c->Stat(soon(), "r/0");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "PROPFIND 请求失败: stopped after 10 redirects");
  EXPECT_EQ(s.requests().size(), 20u);
}

TEST(ScriptedClientTest, RedirectedBodies) {
  HttpScriptServer s([&](const HttpExchange& ex) {
    // A 302 makes many HTTP clients switch to GET or drop the body. For a PUT that would lose the
    // drawing, so method and body must both survive.
    if (ex.target == "/a") return HttpReply::Status(302).With("Location", "/b");
    if (ex.target == "/c") return HttpReply::Status(307).With("Location", "/d");
    return HttpReply::Status(201);
  });
  auto c = clientFor(s);
  ASSERT_TRUE(c->WriteFile(soon(), "a", "drawing", ""));
  EXPECT_FALSE(c->Stat(soon(), "c"));  // 201 is no answer to PROPFIND
  auto reqs = s.requests();
  // Order of arrival: PUT /a, PUT /b, PROPFIND /c, PROPFIND /d.
  ASSERT_GE(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].method, "PUT");
  EXPECT_EQ(reqs[1].body, "drawing");  // never an empty file on the server
  EXPECT_EQ(reqs[3].method, "PROPFIND");
  EXPECT_EQ(reqs[3].body.size(), 215u);  // 307: sent again with its body
}

TEST(ScriptedClientTest, AuthorizationStaysWithItsHost) {
  // Declared before s, whose handler uses it, so that it is destroyed after s.
  HttpScriptServer other([](const HttpExchange& ex) { return HttpReply::Status(207, oneFile(ex.target)); });
  HttpScriptServer s([&](const HttpExchange& ex) {
    // localhost is another host name than 127.0.0.1; the same name on another
    // port is the same host.
    if (ex.target == "/far") return HttpReply::Status(302).With("Location", "http://localhost:" + std::to_string(other.port()) + "/x");
    return HttpReply::Status(302).With("Location", other.url() + "/y");
  });
  auto c = clientFor(s);
  ASSERT_TRUE(c->Stat(soon(), "far"));
  ASSERT_TRUE(c->Stat(soon(), "near"));
  auto reqs = other.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Index 0 is the "far" request that came in under the name localhost, index 1 the "near" one
  // that differs in the port only.
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
  EXPECT_EQ(reqs[1].Header("Authorization"), "Basic dTpw");
}

// A redirect to another protocol must reach nothing: probed before, a
// "gopher://" address delivered a line to a local service and "file://"
// read local files as a reply.
TEST(ScriptedClientTest, RedirectsStayOnTheWeb) {
  // Three of the four targets point at this listener's port, so following any of them would show
  // up here as a connection.
  HttpScriptServer listener([](const HttpExchange&) { return HttpReply::Status(200, "reached"); });
  const std::string port = std::to_string(listener.port());
  const std::pair<std::string, std::string> targets[] = {
      {"gopher", "gopher://127.0.0.1:" + port + "/_SET%20x%201"},
      {"dict", "dict://127.0.0.1:" + port + "/d:word"},
      {"ftp", "ftp://127.0.0.1:" + port + "/file"},
      {"file", "file:///etc/hostname"},
  };
  for (const auto& [scheme, location] : targets) {
    HttpScriptServer s([&](const HttpExchange&) { return HttpReply::Status(302).With("Location", location); });
    auto got = clientFor(s)->ReadFile(soon(), "a");
    ASSERT_FALSE(got) << scheme;
    EXPECT_EQ(got.error().message(), "GET 请求失败: refusing to follow a redirect to a \"" + scheme +
                                         "\" address: only http and https are allowed");
  }
  // Connections are counted rather than requests, because a gopher or ftp client would connect
  // without ever sending a valid HTTP request. The file address never touches the listener; for it
  // the error above is the proof.
  EXPECT_EQ(listener.connections(), 0);
}

// Asks the rule itself, with no network. Moving up to https or to another port is allowed, going
// from https down to http is not, even on the same host, and other schemes are refused.
TEST(ScriptedClientTest, WhereARedirectMayLead) {
  struct Case {
    std::string from, to;
    bool allowed;
  };
  const Case cases[] = {
      {"http://nas/a", "http://nas/b", true},
      {"http://nas/a", "https://nas/b", true},
      {"https://nas/a", "https://nas:8443/b", true},
      // The login and a PUT body would cross the network readable.
      {"https://nas/a", "http://nas/b", false},
      {"https://nas/a", "http://other/b", false},
      {"http://nas/a", "gopher://nas/b", false},
  };
  for (const auto& c : cases) {
    Request first;
    first.to = *parseAddress(c.from);
    EXPECT_EQ(mayFollow(first, *parseAddress(c.to)).has_value(), c.allowed) << c.from << " -> " << c.to;
  }
}

// Replies are taken into memory only up to the request's cap: a listing far
// smaller than a drawing.
TEST(ScriptedClientTest, RepliesPastTheirCapAreRefused) {
  HttpScriptServer s([](const HttpExchange& ex) {
    // One byte over the cap. The content does not matter, since the reply is refused for its size
    // before it is parsed.
    if (ex.target.starts_with("/listing")) return HttpReply::Status(207, std::string(kMaxListingBytes + 1, ' '));
    // "/small" is exactly 1 MiB, 1048576 bytes, and "/big" is one byte more, so the pair pins down
    // that a reply equal to the cap still fits.
    return HttpReply::Status(200, std::string((1 << 20) + (ex.target == "/big" ? 1 : 0), 'x'));
  });
  auto c = clientFor(s);
  auto listing = c->ReadDir(soon(), "listing");
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().message(), "读取响应内容失败: the reply is larger than 16 MB");

  // The transport is used directly because the test sets max_reply itself, to a size far below
  // what a drawing may need.
  Transport t(false);
  for (const auto& [path, fits] : {std::pair{"/small", true}, std::pair{"/big", false}}) {
    Request req;
    req.method = "GET";
    req.to = *parseAddress(s.url() + path);
    req.raw_target = path;
    req.deadline = soon();
    req.max_reply = 1 << 20;
    auto resp = t.RoundTrip(req);
    // Going over the cap does not fail the round trip: the response is still delivered and the
    // problem is stored in body_error, which callers have to check separately.
    ASSERT_TRUE(resp) << path;
    EXPECT_EQ(!resp->body_error, fits) << path;
    if (!fits) {
      EXPECT_EQ(resp->body_error->message(), "the reply is larger than 1 MB");
    }
  }
  // The parser checks the size on its own as well, for text that did not come through a capped
  // request.
  EXPECT_EQ(parseMultiStatus(std::string(kMaxListingBytes + 1, ' ')).error().message(),
            "解析 WebDAV XML 失败: the reply is larger than 16 MB");
}

// The prefix of the message tells at which stage a request failed: no response at all, a body that
// could not be read in full, or a complete body that is not valid XML.
TEST(ScriptedClientTest, Faults) {
  struct Case {
    const char* name;
    HttpReply reply;
    std::string want_prefix;
  };
  HttpReply drop;
  drop.fault = HttpReply::Fault::kDrop;
  HttpReply bad_length;
  bad_length.fault = HttpReply::Fault::kRaw;
  // The leading digits give 12 while the body "<x/>" has 4 bytes, so 8 are missing when the
  // connection ends.
  bad_length.raw = "HTTP/1.1 207 Multi-Status\r\nContent-Length: 12a\r\n\r\n<x/>";
  HttpReply cut = HttpReply::Status(207, oneFile("/a"));
  cut.fault = HttpReply::Fault::kCutBody;
  HttpReply bad_xml = HttpReply::Status(207, "<multistatus><response>");
  const Case cases[] = {
      {"dropped", drop, "PROPFIND 请求失败: "},
      // libcurl takes the leading digits of the length and then finds the
      // body short: reported as a body that could not be read.
      {"bad length", bad_length, "读取响应内容失败: "},
      {"cut body", cut, "读取响应内容失败: "},
      {"bad xml", bad_xml, "解析 WebDAV XML 失败: "},
  };
  for (const auto& c : cases) {
    // The same reply is returned for each request, so a client that tried again would meet the
    // same fault.
    HttpScriptServer s([&](const HttpExchange&) { return c.reply; });
    auto st = clientFor(s)->Stat(soon(), "a");
    ASSERT_FALSE(st) << c.name;
    EXPECT_TRUE(st.error().message().starts_with(c.want_prefix)) << c.name << ": " << st.error().message();
  }
  // A cut GET body is the read failure itself, with no message of its own.
  HttpReply cut_get = HttpReply::Status(200, std::string(1000, 'x'));
  cut_get.fault = HttpReply::Fault::kCutBody;
  HttpScriptServer s([&](const HttpExchange&) { return cut_get; });
  auto got = clientFor(s)->ReadFile(soon(), "a");
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().message().starts_with("GET")) << got.error().message();
}

TEST(ScriptedClientTest, CallerDeadlineAbortsAHangingRequest) {
  HttpReply hang;
  hang.fault = HttpReply::Fault::kHang;
  HttpScriptServer s([&](const HttpExchange&) { return hang; });
  auto c = clientFor(s);
  // The short deadline has to win over a server that never answers; without it the call would hang
  // the test.
  auto st = c->ReadFile(Deadline::After(std::chrono::milliseconds(300)), "a");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "GET 请求失败: deadline exceeded");
  // A deadline already in the past fails with the same error as one that runs out on the way.
  auto late = c->Stat(Deadline::After(std::chrono::milliseconds(-1)), "a");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "PROPFIND 请求失败: deadline exceeded");
}

TEST(ScriptedClientTest, MkdirAllCreatesEachLevel) {
  HttpScriptServer s([](const HttpExchange& ex) {
    // A 405 stands for a folder that already exists, so MkdirAll goes on to the next level; the
    // 409 at "c" is a real failure.
    return HttpReply::Status(ex.target == "/dav/a/b/c/" ? 409 : 405);
  });
  auto c = clientFor(s, "/dav");
  EXPECT_TRUE(c->MkdirAll(soon(), "/a/b/"));
  // The doubled slash yields no empty level. The client keeps no memory of the folders from the
  // first call, so "a" and "b" are asked for again; then "c" fails and "d" is never requested.
  auto st = c->MkdirAll(soon(), "a//b/c/d");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "MKCOL 响应代码: 409");
  std::vector<std::string> targets;
  for (const auto& ex : s.requests()) targets.push_back(ex.method + " " + ex.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"MKCOL /dav/a/", "MKCOL /dav/a/b/", "MKCOL /dav/a/",
                                               "MKCOL /dav/a/b/", "MKCOL /dav/a/b/c/"}));
}

TEST(ScriptedClientTest, OneConnectionForABurst) {
  HttpScriptServer s([](const HttpExchange& ex) { return HttpReply::Status(207, oneFile(ex.target)); });
  auto c = clientFor(s);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(c->Stat(soon(), "f" + std::to_string(i)));
  // The server's count and the client's own must agree: 50 calls in a row reuse one connection.
  EXPECT_EQ(s.connections(), 1);
  EXPECT_EQ(c->ConnectionsOpened(), 1);
}

TEST(ScriptedClientTest, ManyThreadsShareOneClient) {
  HttpScriptServer s([](const HttpExchange& ex) {
    // The target is sent back as the body, so a reply handed to the wrong thread shows up: thread
    // 3 reading item 7 must get "/t3/7".
    if (ex.method == "GET") return HttpReply::Status(200, ex.target).With("ETag", "\"t\"");
    return HttpReply::Status(207, oneFile(ex.target));
  });
  auto c = clientFor(s);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop changes it while the threads run; the client and the counter
    // are shared on purpose. Failures are counted and checked after the join, since an ASSERT in
    // here would only leave the lambda.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string p = "t" + std::to_string(t) + "/" + std::to_string(i);
        auto got = c->ReadFile(soon(), p);
        if (!got || got->data != "/" + p || !c->Stat(soon(), p)) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // No more connections than threads: the 400 requests have to reuse them.
  EXPECT_LE(s.connections(), 8);
}


bool HasNonASCII(std::string_view s) {
  // char may be signed, and then a UTF-8 byte such as 0xE8 is negative and would never compare as
  // 0x80 or more without the cast.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A server that refuses raw UTF-8 in the request line (or in a MOVE's
// Destination) is sent the request again percent-encoded, and from then on
// every request goes in that form; one that refuses everything teaches
// nothing.
TEST(ScriptedClientTest, RawTargetsRefusedAreSentPercentEncoded) {
  HttpReply drop;
  drop.fault = HttpReply::Fault::kDrop;
  struct Case {
    const char* what;
    HttpReply refusal;
    bool refuses_all;
  } cases[] = {
      {"dropped", drop, false},
      {"400", HttpReply::Status(400), false},
      {"everything dropped", drop, true},
  };
  for (const auto& c : cases) {
    HttpScriptServer s([&](const HttpExchange& ex) {
      // The Destination is checked too, because a MOVE can have a plain ASCII target and still
      // carry raw letters there.
      if (c.refuses_all || HasNonASCII(ex.target) || HasNonASCII(ex.Header("Destination"))) return c.refusal;
      return ex.method == "PROPFIND" ? HttpReply::Status(207, oneFile(ex.target)) : HttpReply::Status(201);
    });
    auto client = clientFor(s, "/dav");
    // "a b" is ASCII, so here only the Destination can cause the refusal.
    EXPECT_EQ(client->Move(soon(), "a b", "草 #1", false).has_value(), !c.refuses_all) << c.what;
    EXPECT_EQ(client->Stat(soon(), "草/").has_value(), !c.refuses_all) << c.what;
    auto reqs = s.requests();
    if (c.refuses_all) {
      // Each call is tried raw and then encoded, giving 2 + 2 requests. The second call starts raw
      // again because the encoded form had no success either.
      ASSERT_EQ(reqs.size(), 4u) << c.what;
      EXPECT_EQ(reqs[2].target, "/dav/草/") << c.what << ": nothing learnt from a server that answers nothing";
      continue;
    }
    // Raw MOVE, encoded MOVE, then a single PROPFIND: the client has learnt the form and sends
    // "%E8%8D%89" straight away.
    ASSERT_EQ(reqs.size(), 3u) << c.what;
    EXPECT_EQ(reqs[0].Header("Destination"), s.url() + "/dav/草%20%231") << c.what;
    EXPECT_EQ(reqs[1].target, "/dav/a%20b") << c.what;
    EXPECT_EQ(reqs[1].Header("Destination"), s.url() + "/dav/%E8%8D%89%20%231") << c.what;
    EXPECT_EQ(reqs[2].target, "/dav/%E8%8D%89/") << c.what;
  }
}

// A Digest-only server: a login is taken when it is a Digest answer for
// user "u" naming the request target as sent.
HttpReply DigestOnly(const HttpExchange& ex, std::function<HttpReply()> ok) {
  const std::string auth = ex.Header("Authorization");
  // Only the user name and the uri are compared; the response hash is not computed. The uri must
  // equal the target exactly as it arrived, so a login made for the raw spelling does not fit a
  // request sent percent-encoded.
  if (auth.starts_with("Digest ") && auth.find("username=\"u\"") != std::string::npos &&
      auth.find("uri=\"" + ex.target + "\"") != std::string::npos) {
    return ok();
  }
  return HttpReply::Status(401).With("WWW-Authenticate",
                                     "Digest realm=\"dav\", nonce=\"945013939302561797506683\", qop=\"auth\", algorithm=MD5");
}

// Basic goes first; a 401 asking for Digest only is answered with Digest
// once, and the client keeps to Digest afterwards.
TEST(ScriptedClientTest, DigestOnlyServers) {
  HttpScriptServer s([](const HttpExchange& ex) {
    return DigestOnly(ex, [&] {
      return ex.method == "PROPFIND" ? HttpReply::Status(207, oneFile(ex.target)) : HttpReply::Status(201);
    });
  });
  auto c = clientFor(s, "/dav");
  ASSERT_TRUE(c->CheckLogin(soon()));
  auto put = c->WriteFile(soon(), "草 #1", "drawing", "");
  ASSERT_TRUE(put) << put.error().message();
  auto reqs = s.requests();
  // A lower bound, because a Digest exchange may take an extra request to fetch the challenge. For
  // the same reason the PUT is looked up with back() and not by index.
  ASSERT_GE(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Header("Authorization"), "Basic dTpw");
  for (size_t i = 1; i < reqs.size(); ++i) {
    // A request without any login is fine here, as it may be the opening of an exchange; only a
    // return to Basic is wrong.
    EXPECT_FALSE(reqs[i].Header("Authorization").starts_with("Basic")) << i;
  }
  EXPECT_EQ(reqs.back().method, "PUT");
  // The Digest answer names the target as the HTTP library writes the
  // address: percent-encoded.
  EXPECT_EQ(reqs.back().target, "/dav/%E8%8D%89%20%231");
  EXPECT_EQ(reqs.back().body, "drawing");

  // A server that offers Basic too refused the password, not the scheme.
  struct Case {
    const char* what;
    std::vector<std::string> challenges;
    std::string want;
  } cases[] = {
      {"digest only", {"Digest realm=\"dav\", nonce=\"1\""},
       "群晖 WebDAV 认证失败：服务器要求 Digest 登录，请检查用户名或密码 (HTTP 401)"},
      {"basic or digest", {"Digest realm=\"dav\", nonce=\"1\"", "Basic realm=\"dav\""},
       "群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 401)"},
  };
  for (const auto& k : cases) {
    HttpScriptServer refusing([&](const HttpExchange&) {
      HttpReply r = HttpReply::Status(401);
      // Each call adds one more header of the same name, which is how a server offers several
      // schemes.
      for (const auto& ch : k.challenges) r.With("WWW-Authenticate", ch);
      return r;
    });
    auto client = clientFor(refusing);
    auto st = client->CheckLogin(soon());
    EXPECT_EQ(st ? "" : st.error().message(), k.want) << k.what;
    auto got = client->ReadFile(soon(), "a");
    ASSERT_FALSE(got) << k.what;
    // The text differs between the two servers, but the error's identity is the same, so callers
    // need not know which scheme was refused.
    EXPECT_TRUE(got.error().Is(ErrAuthDenied)) << k.what;
  }
}

// The Digest login follows a redirect only where Basic would: the same
// host or a sub-domain.
TEST(ScriptedClientTest, DigestLoginStaysWithItsHost) {
  HttpScriptServer other([](const HttpExchange& ex) {
    return DigestOnly(ex, [&] { return HttpReply::Status(207, oneFile(ex.target)); });
  });
  HttpScriptServer s([&](const HttpExchange& ex) {
    // This server asks for Digest before it redirects, so the client is already using that login
    // when it is sent on to the other host.
    return DigestOnly(ex, [&] {
      // "/far" leads to the name localhost, anything else to the same host on another port. The
      // suffix lets the checks below tell the two apart in the other server's record.
      const std::string host = ex.target == "/far" ? "http://localhost:" + std::to_string(other.port()) : other.url();
      return HttpReply::Status(302).With("Location", host + ex.target + "-moved");
    });
  });
  auto c = clientFor(s);
  ASSERT_TRUE(c->Stat(soon(), "near"));
  auto far = c->Stat(soon(), "far");
  // Without a login the other server keeps answering 401, which reaches the caller as a refused
  // login.
  ASSERT_FALSE(far);
  EXPECT_TRUE(far.error().Is(ErrAuthDenied));
  // Each exchange begins without a login, for the server's challenge.
  bool near_login = false;
  for (const auto& ex : other.requests()) {
    // Collected with |= because one request with a login among several is enough, whereas for
    // "far" not a single one may carry it.
    if (ex.target == "/near-moved") near_login |= ex.HasHeader("Authorization");
    if (ex.target == "/far-moved") {
      EXPECT_FALSE(ex.HasHeader("Authorization"));
    }
  }
  EXPECT_TRUE(near_login);
}

}  // namespace
}  // namespace vellumix::webdav
