/*
 * Takes connections on one acceptor thread and serves each on a thread of its own: read one
 * request, draw a fault for it, then refuse, answer, delay, cut or relay it upstream. The
 * connection threads share the random generator, the rate and the refusal window under mu_, while
 * the fault count and the stop flag are atomic. The connection threads are joined only in the
 * destructor, once the acceptor has ended.
 */
#include "dav/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "dav/loopback.h"

namespace vellumix::testing {

namespace {

using namespace std::chrono_literals;

// One whole request: headers, then as many body bytes as Content-Length
// says. Empty when the client closed first.
std::string readRequest(int fd) {
  std::string in;
  char buf[65536];
  size_t head_end = std::string::npos;
  size_t want = 0;
  for (;;) {
    // Complete means the blank line's offset, its 4 bytes and the body: with head_end 100 and a
    // Content-Length of 20, 124 bytes. Without that header want stays 0 and the headers are
    // enough.
    if (head_end != std::string::npos && in.size() >= head_end + 4 + want) return in;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    in.append(buf, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
      std::string head = in.substr(0, head_end);
      for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        if (strncasecmp(head.c_str() + at + 2, "content-length:", 15) == 0) {
          want = std::stoul(head.substr(at + 17));
        }
      }
    }
  }
}

// The request with every Connection header replaced by "close".
std::string closing(std::string req) {
  // Relies on readRequest having found the blank line; the body after it is copied unchanged.
  const size_t head_end = req.find("\r\n\r\n");
  std::string head = req.substr(0, head_end), out;
  size_t start = 0;
  for (size_t at; (at = head.find("\r\n", start)) != std::string::npos || start < head.size();) {
    std::string line = head.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (strncasecmp(line.c_str(), "connection:", 11) != 0) out += line + "\r\n";
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out + "Connection: close\r\n\r\n" + req.substr(head_end + 4);
}

}  // namespace

FaultProxy::FaultProxy(int upstream_port, uint64_t seed, double rate)
    : upstream_port_(upstream_port), rng_(seed), rate_(rate) {
  listen_fd_ = ListenOnLoopback(port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy() {
  // Set before the shutdown, which makes accept4 fail: acceptLoop returns only on a failure seen
  // with this flag set.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Only the acceptor adds to threads_, so it must end before the vector is walked.
  acceptor_.join();
  for (auto& t : threads_) t.join();
  ::close(listen_fd_);
}

void FaultProxy::SetRate(double rate) {
  std::lock_guard lock(mu_);
  rate_ = rate;
  refuse_until_ = {};
}

FaultProxy::Fault FaultProxy::draw(int& status) {
  std::lock_guard lock(mu_);
  // Inside the window a refusal opened, requests are refused without using up random numbers.
  // SetRate clears the window.
  if (std::chrono::steady_clock::now() < refuse_until_) return Fault::kRefuse;
  // The number lies in [0, 1), so rate 0 never gives a fault and rate 1 always does.
  if (std::uniform_real_distribution<double>(0, 1)(rng_) >= rate_) return Fault::kNone;
  static constexpr int kStatuses[] = {500, 503, 507};
  // Drawn for every new fault, though serve uses it for kStatus alone.
  status = kStatuses[rng_() % 3];
  const auto fault = static_cast<Fault>(1 + rng_() % 5);
  if (fault == Fault::kRefuse) refuse_until_ = std::chrono::steady_clock::now() + 1s;
  return fault;
}

void FaultProxy::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void FaultProxy::serve(int client) {
  const std::string req = readRequest(client);
  int status = 0;
  const Fault fault = req.empty() ? Fault::kNone : draw(status);
  if (fault != Fault::kNone) ++faults_;
  if (req.empty() || fault == Fault::kRefuse) {
    ::close(client);
    return;
  }
  if (fault == Fault::kStatus) {
    SendAll(client, "HTTP/1.1 " + std::to_string(status) + " Fault\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ::close(client);
    return;
  }
  if (fault == Fault::kDelay) std::this_thread::sleep_for(300ms);
  int up = ConnectToLoopback(upstream_port_);
  if (up < 0) {
    ::close(client);
    return;
  }
  const std::string sent = closing(req);
  if (fault == Fault::kDropRequest) {
    SendAll(up, std::string_view(sent).substr(0, sent.size() / 2));
    ::close(up);
    ::close(client);
    return;
  }
  SendAll(up, sent);
  // The server has the whole request and acts on it; a dropped reply is cut
  // off after its first bytes.
  size_t passed = 0;
  char buf[65536];
  for (;;) {
    pollfd p{up, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    ssize_t n = ::recv(up, buf, sizeof buf, 0);
    if (n <= 0) break;
    size_t take = static_cast<size_t>(n);
    // Lets 12 bytes through in total: if reads bring 5 and then 100 bytes, 5 and then 7 are passed
    // on.
    if (fault == Fault::kDropReply) take = std::min<size_t>(take, passed < 12 ? 12 - passed : 0);
    if (take > 0 && !SendAll(client, std::string_view(buf, take))) break;
    passed += take;
    if (fault == Fault::kDropReply && passed >= 12) {
      // Let the server finish, so its work is done whatever the client saw.
      while (::recv(up, buf, sizeof buf, 0) > 0) {
      }
      break;
    }
  }
  ::close(up);
  ::close(client);
}

}  // namespace vellumix::testing
