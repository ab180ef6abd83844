/*
 * Checks RFC 3339 formatting against fixed strings, then parsing by formatting the result again.
 */
#include "base/time.h"

#include <gtest/gtest.h>

namespace vellumix {
namespace {

// The seconds count in UTC and the offset shifts only what is shown: 09:05:07 at -05:30 prints as
// 03:35:07. A default Time is year 1, not 1970, and trailing zeros of the fraction are dropped.
TEST(TimeTest, FormatRFC3339) {
  struct Case {
    Time t;
    const char* want;
  };
  const Case cases[] = {
      {Time{}, "0001-01-01T00:00:00Z"},
      {Time{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {Time{1741079107, 500000000, 0}, "2025-03-04T09:05:07.5Z"},
      {Time{1741079107, 123456789, 0}, "2025-03-04T09:05:07.123456789Z"},
      {Time{1741079107, 1000, 8 * 3600}, "2025-03-04T17:05:07.000001+08:00"},
      {Time{1741079107, 0, -(5 * 3600 + 30 * 60)}, "2025-03-04T03:35:07-05:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRFC3339(c.t), c.want);
}

// The round trip must keep offset and fraction, also just before 1970.
TEST(TimeTest, ParseRoundTrips) {
  for (const char* text : {"0001-01-01T00:00:00Z", "2025-03-04T17:05:07.000001+08:00",
                           "2025-03-04T03:35:07-05:30", "1969-12-31T23:59:59.999999999Z"}) {
    auto t = ParseRFC3339(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(FormatRFC3339(*t), text);
  }
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  for (const char* bad : {"", "2025-03-04", "2025-03-04T09:05:07", "2025-13-04T09:05:07Z",
                          "2025-03-04T09:05:07Zjunk"}) {
    EXPECT_FALSE(ParseRFC3339(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vellumix
