/*
 * Checks how a request path is mapped to a file in the frontend folder, and which content type a
 * file name gets. The fixture sets up a web folder beside files that must stay out of reach, with
 * links leading both out of it and back in. One test walks paths that must resolve to a real file,
 * the next walks paths that must fail, and the type table works from names alone.
 */
#include "gtkshell/page_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "gtkshell/mime_types.h"
#include "support/temp_dir.h"

namespace vellumix::gtkshell {
namespace {

class PagePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("web/index.html", "<p>home");
    dir_.Write("web/assets/app.js", "1");
    dir_.Write("web/assets/index.html", "<p>assets");
    dir_.Write("web/a b.css", "x");
    dir_.Write("secret.txt", "outside");
    // The sibling's name starts with "web" as well, so a plain prefix comparison of the two paths
    // would take it for a part of the folder.
    dir_.Write("web-other/index.html", "sibling");
    ASSERT_EQ(symlink((dir_ / "secret.txt").c_str(), (dir_ / "web/leak.txt").c_str()), 0);
    // Stays inside the folder, so it is allowed; the expected answer for /inner/app.js is the real
    // web/assets/app.js, not the path through the link.
    ASSERT_EQ(symlink((dir_ / "web/assets").c_str(), (dir_ / "web/inner").c_str()), 0);
    // A relative target counts from the folder holding the link, so this leads from web to
    // web-other.
    ASSERT_EQ(symlink("../web-other", (dir_ / "web/sib").c_str()), 0);
  }
  testing::TempDir dir_;
};

TEST_F(PagePathTest, ServesFilesInsideTheFolder) {
  const struct {
    const char* url;
    const char* file;
  } cases[] = {
      {"/", "web/index.html"},
      {"", "web/index.html"},
      {"/assets/app.js", "web/assets/app.js"},
      {"/assets/", "web/assets/index.html"},
      {"/a%20b.css", "web/a b.css"},
      {"/./assets//app.js", "web/assets/app.js"},
      {"/inner/app.js", "web/assets/app.js"},  // a link that stays inside
  };
  for (const auto& c : cases) {
    auto got = ResolvePagePath(dir_ / "web", c.url);
    ASSERT_TRUE(got) << c.url << ": " << got.error().message();
    EXPECT_EQ(*got, dir_ / c.file) << c.url;
  }
}

TEST_F(PagePathTest, RefusesEverythingThatLeavesTheFolder) {
  // %2e is a dot, %2f a slash, %5c a backslash. %00 would end a C string after index.html, and %zz
  // is no valid escape. The last path would fold to web/index.html, inside the folder, and must
  // fail all the same.
  for (const char* url : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                          "/..%2fsecret.txt", "/..%5c..%2fsecret.txt", "/leak.txt",
                          "/sib/index.html", "/index.html%00.png", "/%zz", "/missing.js",
                          "/assets/../index.html"}) {
    auto got = ResolvePagePath(dir_ / "web", url);
    EXPECT_FALSE(got) << url << " gave " << got.value_or("");
  }
}

TEST(MimeTypesTest, TypesAModernPageNeeds) {
  const struct {
    const char* file;
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/app.JS", "text/javascript; charset=utf-8"},
      {"worker.mjs", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"font.woff2", "font/woff2"},
      {"logo.svg", "image/svg+xml"},
      {"manifest.json", "application/json"},
      {"engine.wasm", "application/wasm"},
      {"blob.bin", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeFor(c.file), c.type) << c.file;
}

}  // namespace
}  // namespace vellumix::gtkshell
