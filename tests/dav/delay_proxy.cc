/*
 * Accepts loopback connections, opens one to the upstream server for each, and relays both
 * directions with a delay. acceptLoop runs on its own thread and starts two pump threads per
 * connection, one for each direction. Descriptors stay open in fds_ until the destructor has
 * joined the threads that use them.
 */
#include "dav/delay_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "dav/loopback.h"

namespace vellumix::testing {

using Clock = std::chrono::steady_clock;

DelayProxy::DelayProxy(int upstream_port, std::chrono::milliseconds round_trip)
    : upstream_port_(upstream_port), one_way_(round_trip / 2) {
  listen_fd_ = ListenOnLoopback(port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy() {
  // Set before the shutdown: accept then fails, and acceptLoop leaves only if it sees the flag.
  // Once it is joined, threads_ no longer grows.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  {
    std::lock_guard lock(mu_);
    // Wakes pumps blocked in poll without freeing descriptor numbers still in use.
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  for (int fd : fds_) ::close(fd);
  ::close(listen_fd_);
}

void DelayProxy::acceptLoop() {
  for (;;) {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    const int up = ConnectToLoopback(upstream_port_);
    if (up < 0) {
      ::close(client);
      continue;
    }
    ++connections_;
    std::lock_guard lock(mu_);
    fds_.push_back(client);
    fds_.push_back(up);
    threads_.emplace_back([this, client, up] { pump(client, up); });
    threads_.emplace_back([this, client, up] { pump(up, client); });
  }
}

void DelayProxy::pump(int from, int to) {
  struct Chunk {
    Clock::time_point due;
    std::string data;
  };
  std::deque<Chunk> queue;
  bool ended = false;
  char buf[64 * 1024];
  while (!stopping_) {
    while (!queue.empty() && queue.front().due <= Clock::now()) {
      if (!SendAll(to, queue.front().data)) return;
      queue.pop_front();
    }
    if (ended && queue.empty()) {
      ::shutdown(to, SHUT_WR);
      return;
    }
    int timeout = -1;
    if (!queue.empty()) {
      // Rounded up: 0.4 ms cut to 0 would make poll spin until the chunk is due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, wait.count()));
    }
    // An ended socket would make poll return at once, so the wait is a sleep. The queue is not
    // empty here, so timeout is not -1.
    if (ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    pollfd p{from, POLLIN, 0};
    if (::poll(&p, 1, timeout) <= 0) continue;
    const ssize_t n = ::recv(from, buf, sizeof buf, 0);
    if (n <= 0) {
      ended = true;
      continue;
    }
    queue.push_back({Clock::now() + one_way_, std::string(buf, static_cast<size_t>(n))});
  }
}

}  // namespace vellumix::testing
