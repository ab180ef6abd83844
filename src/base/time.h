// A point in time with the zone offset it was observed in, written as
// RFC 3339 with up to nine fraction digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix {

struct Time {
  // Seconds since 1970-01-01T00:00:00Z; the zero value stands for the first
  // instant of year 1 (see IsZero), which is what a default Time holds.
  int64_t unix_seconds = kZeroUnixSeconds;
  int32_t nanos = 0;
  int32_t offset_seconds = 0;  // east of UTC; 0 writes "Z"

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  // Nanoseconds since 1970-01-01T00:00:00Z (for times after 1678).
  int64_t UnixNanos() const { return unix_seconds * 1000000000 + nanos; }

  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }

  // The current time in the local zone.
  static Time Now();
  // A Unix time in the local zone (as file modification times are shown).
  static Time Local(int64_t unix_seconds, int32_t nanos);

  friend bool operator==(const Time&, const Time&) = default;
};

// 2006-01-02T15:04:05.999999999-07:00 form; "Z" for a zero offset.
std::string FormatRFC3339(const Time& t);

// Parses the RFC 3339 form (fraction optional, "Z" or an offset).
Result<Time> ParseRFC3339(std::string_view text);

// Local time as year, month, day, hour, minute, second and microseconds.
struct CivilTime {
  int year, month, day, hour, minute, second, micros;
};
CivilTime LocalCivil(const Time& t);

}  // namespace vellumix
