// The moment by which an operation must be done. Remote operations take one
// from their caller and pass it to every request they send.
#pragma once

#include <algorithm>
#include <chrono>

namespace vellumix {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline At(Clock::time_point at) { return Deadline(at); }
  static Deadline After(Clock::duration d) { return Deadline(Clock::now() + d); }
  static Deadline Never() { return Deadline(Clock::time_point::max()); }

  Clock::time_point at() const { return at_; }
  bool Expired() const { return Clock::now() >= at_; }
  // Time left, zero once it has passed.
  Clock::duration Remaining() const {
    if (at_ == Clock::time_point::max()) return Clock::duration::max();
    return std::max(at_ - Clock::now(), Clock::duration::zero());
  }
  Deadline Earlier(Deadline other) const { return Deadline(std::min(at_, other.at_)); }

 private:
  explicit Deadline(Clock::time_point at) : at_(at) {}
  Clock::time_point at_;
};

}  // namespace vellumix
