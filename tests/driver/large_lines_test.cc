#include <gtest/gtest.h>

#include "driver/bridge_process.h"
#include "support/temp_dir.h"

namespace vellumix::testing {
namespace {

// Lines far larger than one read, and several lines arriving in one write,
// each come out as exactly one request and one answer.
TEST(BridgeLines, LargeContentAndLinesSharingAWriteRoundTrip) {
  TempDir dir;
  BridgeProcess bridge(dir / "Stick/Vellumix");
  Json opened = bridge.Call("App.NewVault", R"(["", "Notes"])");
  ASSERT_TRUE(opened.contains("result")) << opened.dump();
  ASSERT_EQ(bridge.Call("App.CreateDrawing", R"(["", "big.excalidraw"])")["result"], "big.excalidraw");
  std::string fp = bridge.Call("App.Read", R"(["big.excalidraw"])")["result"]["fingerprint"];

  // About 3 MB with escapes, non-ASCII text and the two line separators.
  Json elements = Json::array();
  for (int i = 0; i < 30000; ++i) {
    elements.push_back({{"id", "e" + std::to_string(i)}, {"text", "标注 \"q\" \u2028 😀 <&>\n"}, {"x", i}});
  }
  std::string content = Json{{"type", "excalidraw"}, {"elements", elements}}.dump();
  Json saved = bridge.Call("App.Save", Json::array({"big.excalidraw", content, fp}).dump());
  ASSERT_EQ(saved["result"]["state"], "saved") << saved.dump().substr(0, 300);
  EXPECT_EQ(dir.Read("Stick/Vellumix/Notes/big.excalidraw"), content);

  bridge.Send(R"({"id":1,"method":"App.Read","args":["big.excalidraw"]})" "\n"
              R"({"id":2,"method":"App.HasVault","args":[]})");
  Json first = Json::parse(bridge.ReadLine());
  Json second = Json::parse(bridge.ReadLine());
  Json read = first["id"] == 1 ? first : second;
  Json has = first["id"] == 1 ? second : first;
  EXPECT_EQ(read["result"]["data"], content);
  EXPECT_EQ(has["result"], true);
}

}  // namespace
}  // namespace vellumix::testing
