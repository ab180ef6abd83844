// Browsing a server's folders for a vault, against a server that hides
// names beginning with a dot from its listings, as nginx does.
#include <gtest/gtest.h>

#include <regex>

#include "app/app_fixture.h"
#include "dav/memory_dav.h"

namespace vellumix::testing {
namespace {

// The Depth 1 reply without the members whose name begins with a dot.
HttpReply WithoutDotNames(HttpReply r) {
  static const std::regex hidden(R"(<D:response><D:href>[^<]*/\.[^/<]*/?</D:href>.*?</D:response>)");
  std::string out;
  std::string::const_iterator from = r.body.begin();
  for (std::sregex_iterator it(r.body.begin(), r.body.end(), hidden), end; it != end; ++it) {
    out.append(from, (*it)[0].first);
    from = (*it)[0].second;
  }
  out.append(from, r.body.cend());
  r.body = std::move(out);
  return r;
}

TEST_F(AppTest, BrowsingTellsAVaultApartWhenTheListingHidesDotNames) {
  MemoryDav dav;
  dav.MakeFolder("/Hidden/.vellumix/trash");
  dav.PutFile("/Hidden/notes.txt", "x");
  dav.MakeFolder("/Plain/.other");
  dav.PutFile("/Drawn/a.excalidraw", "{}");
  dav.SetHook([&](const HttpExchange& ex) -> std::optional<HttpReply> {
    if (ex.method == "PROPFIND" && ex.Header("Depth") == "1") return WithoutDotNames(dav.Serve(ex));
    return std::nullopt;
  });
  HttpScriptServer server(dav.Handler());
  auto& app = Start();
  struct Case {
    std::string dir;
    bool is_vault;
    size_t requests;  // one more only when the listing cannot tell
  } cases[] = {{"/Hidden", true, 2}, {"/Plain", false, 2}, {"/Drawn", true, 1}};
  for (const auto& c : cases) {
    const size_t before = server.requests().size();
    auto r = app.ListWebDAVDir({.endpoint = server.url(), .user = "u", .password = "p"}, c.dir);
    ASSERT_TRUE(r) << c.dir << ": " << r.error().message();
    EXPECT_EQ(r->is_vault, c.is_vault) << c.dir;
    EXPECT_EQ(server.requests().size() - before, c.requests) << c.dir;
  }
}

}  // namespace
}  // namespace vellumix::testing
