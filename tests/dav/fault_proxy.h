// A TCP proxy on loopback between a client and a real server that breaks
// requests at random moments chosen by a seed: a connection dropped while
// the request travels or after the server has acted but before the whole
// reply is back, a delay, a 500/503/507 answered in the server's place, or
// a while in which no connection is accepted. Each request travels on a
// connection of its own ("Connection: close" is added), so a reply ends
// where the server closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vellumix::testing {

class FaultProxy {
 public:
  // upstream_port: the real server on 127.0.0.1. rate: the share of
  // requests that meet a fault.
  FaultProxy(int upstream_port, uint64_t seed, double rate);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void SetRate(double rate);
  int faults() const { return faults_.load(); }

 private:
  enum class Fault { kNone, kDropRequest, kDropReply, kDelay, kStatus, kRefuse };
  void acceptLoop();
  void serve(int client);
  Fault draw(int& status);

  int upstream_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::mt19937_64 rng_;
  double rate_;
  std::chrono::steady_clock::time_point refuse_until_{};
  std::atomic<int> faults_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vellumix::testing
