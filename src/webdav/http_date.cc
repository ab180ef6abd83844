/*
 * Reads a date by trying four fixed layouts in turn. Three of them are parsed here: each takes a
 * fresh Scanner over the whole text, fills a Civil with the numbers it finds, and leaves the range
 * checks and the conversion to toTime. A layout that does not fit, or holds an impossible date,
 * gives nullopt, and parseHTTPDate goes on to the next.
 */
#include "webdav/http_date.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vellumix::webdav {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the text left to right; every step fails the whole parse.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool Literal(std::string_view lit) {
    if (!s_.starts_with(lit)) return false;
    s_.remove_prefix(lit.size());
    return true;
  }
  // Exactly n digits, or (n = 0) one or two.
  std::optional<int> Number(size_t n) {
    // Nothing is consumed on failure. Number(2) on "123" takes 12 and leaves "3" for the next step
    // to reject.
    size_t len = 0;
    while (len < s_.size() && len < (n ? n : 2) && s_[len] >= '0' && s_[len] <= '9') ++len;
    if (len == 0 || (n && len != n)) return std::nullopt;
    int v = 0;
    for (size_t i = 0; i < len; ++i) v = v * 10 + (s_[i] - '0');
    s_.remove_prefix(len);
    return v;
  }
  bool WeekdayShort() { return Name(kDays, 3); }
  bool WeekdayLong() {
    for (auto d : kDays) {
      if (s_.size() >= d.size() && equalNoCase(s_.substr(0, d.size()), d)) {
        s_.remove_prefix(d.size());
        return true;
      }
    }
    return false;
  }
  std::optional<int> Month() {
    for (size_t i = 0; i < kMonths.size(); ++i) {
      if (s_.size() >= 3 && equalNoCase(s_.substr(0, 3), kMonths[i])) {
        s_.remove_prefix(3);
        return static_cast<int>(i) + 1;
      }
    }
    return std::nullopt;
  }
  // A zone abbreviation of three to five upper-case letters.
  bool Zone() {
    // Counts the whole run before judging it, so six capitals fail instead of matching on their
    // first five.
    size_t len = 0;
    while (len < s_.size() && s_[len] >= 'A' && s_[len] <= 'Z') ++len;
    if (len < 3 || len > 5) return false;
    s_.remove_prefix(len);
    return true;
  }
  // "15:04:05", with an optional fraction that is read and dropped.
  bool Clock(int& h, int& m, int& sec) {
    // The hour may have one digit, as in "8:49:37"; minutes and seconds need two. The outputs are
    // set only once all three have been read.
    auto hh = Number(0);
    if (!hh || !Literal(":")) return false;
    auto mm = Number(2);
    if (!mm || !Literal(":")) return false;
    auto ss = Number(2);
    if (!ss) return false;
    // A dot with no digit after it is left in place, so the caller's next Literal or AtEnd fails.
    if (s_.starts_with('.') && s_.size() > 1 && s_[1] >= '0' && s_[1] <= '9') {
      s_.remove_prefix(1);
      while (!s_.empty() && s_.front() >= '0' && s_.front() <= '9') s_.remove_prefix(1);
    }
    h = *hh;
    m = *mm;
    sec = *ss;
    return true;
  }
  bool AtEnd() const { return s_.empty(); }

 private:
  // Compares only the first len letters of each name, which lets "Sun" match "Sunday" in kDays.
  // The weekday is consumed but not checked against the date.
  template <size_t N>
  bool Name(const std::array<std::string_view, N>& names, size_t len) {
    if (s_.size() < len) return false;
    for (auto n : names) {
      if (equalNoCase(s_.substr(0, len), n.substr(0, len))) {
        s_.remove_prefix(len);
        return true;
      }
    }
    return false;
  }
  std::string_view s_;
};

struct Civil {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table; toTime tests the month first for this reason.
  return m == 2 && isLeap(y) ? 29 : kDaysIn[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, which puts the leap day last: January and February belong to the year
  // before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: January of year 0 becomes
  // year -1, era -1, yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

std::optional<Time> toTime(const Civil& c) {
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysIn(c.year, c.month)) {
    return std::nullopt;
  }
  // A leap second, written as 60, is refused. No lower bounds are needed, as Number reads no sign.
  if (c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
  Time t;
  // The day count is 64-bit, which keeps the product from overflowing an int. 1994-11-06 08:49:37
  // is day 9075, so 784080000 + 31777 = 784111777.
  t.unix_seconds = daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 +
                   c.minute * 60 + c.second;
  return t;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<Time> imfFixdate(std::string_view text) {
  Scanner s(text);
  Civil c;
  if (!s.WeekdayShort() || !s.Literal(", ")) return std::nullopt;
  auto d = s.Number(2);
  if (!d || !s.Literal(" ")) return std::nullopt;
  auto m = s.Month();
  if (!m || !s.Literal(" ")) return std::nullopt;
  auto y = s.Number(4);
  if (!y || !s.Literal(" ") || !s.Clock(c.hour, c.minute, c.second)) return std::nullopt;
  if (!s.Literal(" GMT") || !s.AtEnd()) return std::nullopt;
  c.year = *y;
  c.month = *m;
  c.day = *d;
  return toTime(c);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; any zone abbreviation reads as UTC.
std::optional<Time> rfc850(std::string_view text) {
  Scanner s(text);
  Civil c;
  if (!s.WeekdayLong() || !s.Literal(", ")) return std::nullopt;
  auto d = s.Number(2);
  if (!d || !s.Literal("-")) return std::nullopt;
  auto m = s.Month();
  if (!m || !s.Literal("-")) return std::nullopt;
  auto y = s.Number(2);
  if (!y || !s.Literal(" ") || !s.Clock(c.hour, c.minute, c.second)) return std::nullopt;
  if (!s.Literal(" ") || !s.Zone() || !s.AtEnd()) return std::nullopt;
  // Two-digit years pivot at 69: 94 is 1994, 69 is 1969 and 68 is 2068.
  c.year = *y >= 69 ? 1900 + *y : 2000 + *y;
  c.month = *m;
  c.day = *d;
  return toTime(c);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<Time> asctime(std::string_view text) {
  Scanner s(text);
  Civil c;
  if (!s.WeekdayShort() || !s.Literal(" ")) return std::nullopt;
  auto m = s.Month();
  if (!m || !s.Literal(" ")) return std::nullopt;
  // The result is ignored on purpose, as "Nov 16" has no second space.
  s.Literal(" ");  // a one-digit day is padded with a space
  auto d = s.Number(0);
  if (!d || !s.Literal(" ") || !s.Clock(c.hour, c.minute, c.second)) return std::nullopt;
  auto y = s.Literal(" ") ? s.Number(4) : std::nullopt;
  if (!y || !s.AtEnd()) return std::nullopt;
  c.year = *y;
  c.month = *m;
  c.day = *d;
  return toTime(c);
}

}  // namespace

Time parseHTTPDate(std::string_view text) {
  // The order decides no ties among the first three: after the three-letter weekday, the first
  // wants a comma, the second the rest of the name and the third a space.
  if (auto t = imfFixdate(text)) return *t;
  if (auto t = rfc850(text)) return *t;
  if (auto t = asctime(text)) return *t;
  // GNOME's chezdav puts "2026-12-17T09:41:45Z" in getlastmodified.
  if (auto t = ParseRFC3339(text)) return *t;
  return Time{};
}

}  // namespace vellumix::webdav
