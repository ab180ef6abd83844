/*
 * Feeds JSON texts to the scene and mind-map checks, then tests the choice of check by file
 * extension and the form of the fingerprint. Check takes the validator as a function pointer, so
 * both tables run through one loop, and a row wants a pass, an exact message or just some error.
 */
#include "vault/content.h"

#include <gtest/gtest.h>

#include "vault/fingerprint.h"

namespace vellumix::vault {
namespace {

struct Case {
  std::string data;
  std::string want;  // "" passes; "*" any decoding error
};

void Check(Status (*check)(std::string_view), const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto s = check(c.data);
    if (c.want.empty()) {
      EXPECT_TRUE(s.has_value()) << c.data << ": " << s.error().message();
    } else {
      // Stops this table at the first bad text that passes, because s then holds no error to read.
      // ASSERT returns from Check, not from the test that called it.
      ASSERT_FALSE(s.has_value()) << c.data;
      if (c.want != "*") {
        EXPECT_EQ(s.error().message(), c.want) << c.data;
      }
    }
  }
}

TEST(ValidateSceneTest, Table) {
  // A null "elements" counts as missing, and {} lacks both members but reports the type.
  Check(validateScene, {
      {R"({"type":"excalidraw","elements":[]})", ""},
      {R"({"type":"excalidraw","version":2,"elements":[{"id":"a"}],"files":{}})", ""},
      {R"({"type":"excalidraw","elements":null})", R"(missing "elements")"},
      {R"({"type":"excalidraw"})", R"(missing "elements")"},
      {R"({"type":"Excalidraw","elements":[]})", R"(missing "type":"excalidraw")"},
      {R"({"elements":[]})", R"(missing "type":"excalidraw")"},
      {R"({})", R"(missing "type":"excalidraw")"},
      {"null", R"(missing "type":"excalidraw")"},
      {R"({"type":"excalidraw","elements":{}})", "*"},
      {R"({"type":1,"elements":[]})", "*"},
      {R"([])", "*"},
      {"", "*"},
      {"not json", "*"},
      {R"({"type":"excalidraw","elements":[]} trailing)", "*"},
      {"\xEF\xBB\xBF{\"type\":\"excalidraw\",\"elements\":[]}",
       "invalid character '\xC3\xAF' looking for beginning of value"},
  });
}

TEST(ValidateMindMapTest, Table) {
  Check(validateMindMap, {
      {R"({"root":{}})", ""},
      {R"({"root":{"data":{"text":"根"}},"theme":{}})", ""},
      {R"({"layout":"x"})", R"(missing "root" in mindmap)"},
      {R"({"type":"excalidraw","elements":[]})", R"(missing "root" in mindmap)"},
      {"[]", "*"},
      {"{", "*"},
  });
}

TEST(ValidateContentTest, ChoosesCheckByExtension) {
  // This text passes as a scene but has no "root", so each result shows which check ran: an
  // unknown extension gets the scene check, and .SMM the mind-map check despite its capitals.
  const std::string scene = R"({"type":"excalidraw","elements":[]})";
  EXPECT_TRUE(validateContent("a/b.excalidraw", scene).has_value());
  EXPECT_TRUE(validateContent("a/b.anything", scene).has_value());
  EXPECT_FALSE(validateContent("a/b.SMM", scene).has_value());
  EXPECT_TRUE(validateContent("b.mindmap", R"({"root":{}})").has_value());
}

TEST(FingerprintTest, ExactBytes) {
  EXPECT_EQ(fingerprint(""),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // "sha256:" is 7 characters and the digest 64 hex digits, together 71.
  EXPECT_EQ(fingerprint("abc").size(), 71u);
  EXPECT_NE(fingerprint("{}"), fingerprint("{}\n"));
}

}  // namespace
}  // namespace vellumix::vault
