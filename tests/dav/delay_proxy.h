// A TCP proxy on loopback that makes a server seem far away: every chunk,
// in either direction, is delivered a fixed time after it arrived, in
// order, so a request and its reply cost one round trip more than on
// loopback, as on a real link (the kernel here has no network emulation).
// Connections are kept open as long as both sides keep them.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumix::testing {

class DelayProxy {
 public:
  // upstream_port: the server on 127.0.0.1; round_trip: added to each
  // exchange, half on the way there and half on the way back.
  DelayProxy(int upstream_port, std::chrono::milliseconds round_trip);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();
  // Carries what arrives on from to to, each chunk one way's delay late,
  // until from ends (then to's sending side is shut) or the proxy stops.
  void pump(int from, int to);

  const int upstream_port_;
  const std::chrono::milliseconds one_way_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mu_;  // guards fds_ and threads_
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vellumix::testing
