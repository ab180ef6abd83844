#include "driver/request.h"

#include <gtest/gtest.h>

namespace vellumix::driver {
namespace {

// The decoded request as one text: id, method, then each argument.
std::string Shown(const PlainRequest& r) {
  std::string out = std::string(r.id) + " " + r.method;
  for (const auto& a : r.args) {
    if (a.kind == JsonKind::kNull) out += " null";
    else if (a.kind == JsonKind::kBool) out += a.text == "true" ? " true" : " false";
    else out += " [" + a.text + "]";
  }
  return out;
}

TEST(PlainRequestTest, TheUsualFormIsReadInOnePass) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":1,"method":"App.Save","args":["a.excalidraw","\"x\" \u00e9\n",null,true,false]})",
       "1 App.Save [a.excalidraw] [\"x\" \u00e9\n] null true false"},
      {R"( { "args" : [ ] , "method" : "App.List" , "id" : "k\u0031" } )", R"("k\u0031" App.List)"},
      {R"({"id":-2.5e3,"method":"App.HasVault"})", "-2.5e3 App.HasVault"},
  };
  for (const auto& [line, want] : cases) {
    auto r = ReadPlainRequest(line);
    ASSERT_TRUE(r) << line;
    EXPECT_EQ(Shown(*r), want);
  }
}

// Everything else is left to the general reading, which has the exact
// answer for it (last of two equal members, error messages).
TEST(PlainRequestTest, AnythingElseIsLeftToTheGeneralReading) {
  const char* const lines[] = {
      R"({"id":1,"id":2,"method":"App.List","args":[]})",     // a member twice
      R"({"id":1,"method":"App.List","args":[],"x":0})",      // another member
      R"({"id":1,"method":"App.Move","args":[1]})",           // a number argument
      R"({"id":1,"method":"App.X","args":[{"a":"b"}]})",      // a record argument
      R"({"id":1,"method":"App.List","args":null})",
      R"({"id":1,"method":"App.Read","args":["\ud800"]})",   // a lone surrogate
      "{\"id\":1,\"method\":\"App.Read\",\"args\":[\"\xff\"]}",  // not UTF-8
      R"({"id":1,"method":"App.List","args":[]} x)",
      R"({"id":true,"method":"App.List"})",
      R"({"id":01,"method":"App.List"})",
      R"({"id":1,"method":2})",
      R"({"method":"App.List","args":[]})",
      R"({"id":1})",
      R"({"id":1,"method":"App.Read","args":["a")",
      R"([1])",
  };
  for (const char* line : lines) EXPECT_FALSE(ReadPlainRequest(line)) << line;
}

}  // namespace
}  // namespace vellumix::driver
