/*
 * Pins the exact bytes of two encoders: ToFileJson indents by two spaces and escapes HTML
 * characters, ToPageJson is compact and keeps them. Whole strings can be compared because members
 * come out in the order they were added.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

TEST(JsonTest, FileFormIndentsAndEscapesHtml) {
  Json j = Json::object();
  j["name"] = "a<b>&c";
  j["list"] = Json::array({1, 2});
  j["empty"] = Json::array();
  j["sep"] = "x\u2028y\u2029";
  EXPECT_EQ(ToFileJson(j).value(),
            "{\n"
            "  \"name\": \"a\\u003cb\\u003e\\u0026c\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"sep\": \"x\\u2028y\\u2029\"\n"
            "}");
  EXPECT_EQ(ToFileJson(Json::array()).value(), "[]");
}

TEST(JsonTest, PageFormIsCompactAndKeepsHtml) {
  Json j = Json::object();
  j["name"] = "a<b>&c 中";
  j["list"] = Json::array();
  // U+2028 is escaped in this form too, although other non-ASCII text stays as it is.
  j["sep"] = "\u2028";
  EXPECT_EQ(ToPageJson(j).value(), R"({"name":"a<b>&c 中","list":[],"sep":"\u2028"})");
}

TEST(JsonTest, InvalidUtf8IsAnEncodingError) {
  Json j = Json::object();
  // Storing the bad byte succeeds; only encoding fails, and it does so through the result.
  j["bad"] = std::string("\xff");
  EXPECT_FALSE(ToPageJson(j).has_value());
  EXPECT_FALSE(ToFileJson(j).has_value());
}

// The four empty values leave no key behind, so testing for truth would be wrong: it would drop
// false and 0 too.
TEST(JsonTest, OmitEmptyKeepsFalseAndZero) {
  Json j = Json::object();
  PutOmitEmpty(j, "s", "");
  PutOmitEmpty(j, "n", nullptr);
  PutOmitEmpty(j, "a", Json::array());
  PutOmitEmpty(j, "o", Json::object());
  PutOmitEmpty(j, "f", false);
  PutOmitEmpty(j, "z", 0);
  PutOmitEmpty(j, "t", "x");
  EXPECT_EQ(ToPageJson(j).value(), R"({"f":false,"z":0,"t":"x"})");
}

TEST(JsonTest, IsValidJson) {
  EXPECT_TRUE(IsValidJson(" [1, {\"a\": null}] "));
  EXPECT_FALSE(IsValidJson(""));
  EXPECT_FALSE(IsValidJson("[1] [2]"));
  EXPECT_FALSE(IsValidJson("{\"a\":}"));
}

}  // namespace
}  // namespace vellumix
