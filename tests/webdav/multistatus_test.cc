#include <gtest/gtest.h>

#include "webdav/client.h"
#include "webdav/http_date.h"

namespace vellumix::webdav {
namespace {

std::string multistatus(std::string_view prefix, std::string_view responses) {
  std::string ns = prefix.empty() ? " xmlns=\"DAV:\"" : " xmlns:" + std::string(prefix) + "=\"DAV:\"";
  std::string p = prefix.empty() ? "" : std::string(prefix) + ":";
  std::string body = "<?xml version=\"1.0\"?><" + p + "multistatus" + ns + ">";
  std::string r(responses);
  for (size_t k; (k = r.find("X:")) != std::string::npos;) r.replace(k, 2, p);
  return body + r + "</" + p + "multistatus>";
}

constexpr const char* kFolderAndFile =
    "<X:response><X:href>/dav/My%20Drawings/</X:href><X:propstat><X:prop>"
    "<X:resourcetype><X:collection/></X:resourcetype>"
    "<X:getlastmodified>Tue, 15 Nov 1994 08:12:31 GMT</X:getlastmodified>"
    "</X:prop><X:status>HTTP/1.1 200 OK</X:status></X:propstat></X:response>"
    "<X:response><X:href>/dav/My%20Drawings/a.excalidraw</X:href><X:propstat><X:prop>"
    "<X:resourcetype/><X:getcontentlength> 42 </X:getcontentlength>"
    "<X:getetag>W/\"abc\"</X:getetag><X:displayname>Shown</X:displayname>"
    "</X:prop><X:status>HTTP/1.1 200 OK</X:status></X:propstat></X:response>";

TEST(MultiStatusTest, PrefixesParseTheSame) {
  for (const char* prefix : {"D", "d", "lp1", ""}) {
    auto recs = parseMultiStatus(multistatus(prefix, kFolderAndFile));
    ASSERT_TRUE(recs) << prefix << ": " << recs.error().message();
    ASSERT_EQ(recs->size(), 2u) << prefix;
    const FileInfo& dir = (*recs)[0];
    EXPECT_EQ(dir.path, "/dav/My Drawings");
    EXPECT_EQ(dir.name, "My Drawings");
    EXPECT_TRUE(dir.is_dir);
    EXPECT_EQ(dir.mod_time.unix_seconds, 784887151);
    const FileInfo& file = (*recs)[1];
    EXPECT_EQ(file.path, "/dav/My Drawings/a.excalidraw");
    EXPECT_EQ(file.name, "Shown");
    EXPECT_FALSE(file.is_dir);
    EXPECT_EQ(file.size, 42);
    EXPECT_EQ(file.etag, "abc");
    EXPECT_TRUE(file.mod_time.IsZero());
  }
}

TEST(MultiStatusTest, PropStatChoiceAndFolders) {
  auto recs = parseMultiStatus(multistatus("D",
      // only a 404 propstat: skipped
      "<D:response><D:href>/gone</D:href><D:propstat><D:prop/>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>"
      // the 200 one after a 404 one; no status at all also counts
      "<D:response><D:href>/a</D:href>"
      "<D:propstat><D:prop><D:getcontentlength>1</D:getcontentlength></D:prop>"
      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
      "<D:propstat><D:prop><D:getcontentlength>2</D:getcontentlength></D:prop>"
      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
      "<D:response><D:href>http://nas/dir/</D:href><D:propstat><D:prop/></D:propstat></D:response>"
      "<D:response><D:href>/</D:href><D:propstat><D:prop/></D:propstat></D:response>"
      "<D:response><D:href>/bad%zz</D:href><D:propstat><D:prop/></D:propstat></D:response>"));
  ASSERT_TRUE(recs) << recs.error().message();
  ASSERT_EQ(recs->size(), 4u);
  EXPECT_EQ((*recs)[0].size, 2);
  EXPECT_EQ((*recs)[1].path, "/dir");
  EXPECT_TRUE((*recs)[1].is_dir);  // href ends with "/", no collection element
  EXPECT_EQ((*recs)[2].name, ".");
  EXPECT_EQ((*recs)[3].path, "/bad%zz");  // undecodable href kept as it is
}

// chezdav leaves "#" unescaped in its hrefs; it is part of the name there.
TEST(MultiStatusTest, HashInAnHrefBelongsToTheName) {
  auto recs = parseMultiStatus(multistatus("D",
      "<D:response><D:href>http://127.0.0.1:18082/%E8%B5%84%20#1/</D:href><D:propstat><D:prop/></D:propstat></D:response>"
      "<D:response><D:href>http://127.0.0.1:18082/%E8%B5%84%20#1/a%20#2.txt</D:href><D:propstat><D:prop/></D:propstat></D:response>"));
  ASSERT_TRUE(recs) << recs.error().message();
  ASSERT_EQ(recs->size(), 2u);
  EXPECT_EQ((*recs)[0].path, "/资 #1");
  EXPECT_EQ((*recs)[1].path, "/资 #1/a #2.txt");
  EXPECT_EQ((*recs)[1].name, "a #2.txt");
}

TEST(MultiStatusTest, Failures) {
  const char* bad_length =
      "<D:response><D:href>/a</D:href><D:propstat><D:prop>"
      "<D:getcontentlength>12a</D:getcontentlength></D:prop></D:propstat></D:response>";
  for (const std::string& body : {multistatus("D", bad_length), std::string("<a><b></a>"),
                                  std::string(""), std::string("not xml")}) {
    auto recs = parseMultiStatus(body);
    ASSERT_FALSE(recs) << body;
    EXPECT_TRUE(recs.error().message().starts_with("解析 WebDAV XML 失败: ")) << recs.error().message();
  }
  auto none = parseMultiStatus(multistatus("D", ""));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(HttpDateTest, Forms) {
  struct Case {
    const char* text;
    int64_t want;  // 0: the zero time
  } cases[] = {
      {"Tue, 15 Nov 1994 08:12:31 GMT", 784887151},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Sun Nov 16 08:49:37 1994", 784975777},
      {"1994-11-06T08:49:37Z", 784111777},  // RFC 3339, as some servers send it
      {"1994-11-06", 0},
      {"Thu, 01 Jan 1970 00:00:00 GMT", -1},  // the epoch itself
      {"15 Nov 1994", 0},
      {"Tue, 15 Nov 1994 08:12:31 CET", 0},  // the fixed form is always GMT
      {"Tue, 31 Feb 1994 08:12:31 GMT", 0},
      {"Tue, 15 Nov 1994 24:00:00 GMT", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    Time t = parseHTTPDate(c.text);
    if (c.want == 0) {
      EXPECT_TRUE(t.IsZero()) << c.text;
    } else {
      EXPECT_EQ(t.unix_seconds, c.want == -1 ? 0 : c.want) << c.text;
      EXPECT_EQ(t.offset_seconds, 0);
    }
  }
}

}  // namespace
}  // namespace vellumix::webdav
