/*
 * Accepts connections on one thread and runs a parse, record, handle and reply loop for each on a
 * thread of its own. The reply's fault decides whether the connection goes on to its next request
 * or ends. mu_ guards the recorded requests, the descriptors and the thread list. Descriptors stay
 * in open_fds_ until the destructor, which wakes every blocked thread, joins them and only then
 * closes.
 */
#include "dav/script_server.h"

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

// The views need not end in a null byte, so the equal sizes bound the comparison.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    default: return "Status";
  }
}

std::string render(const HttpReply& r, bool head_only_half = false) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  bool has_length = false;
  for (const auto& [k, v] : r.headers) {
    out += k + ": " + v + "\r\n";
    if (sameName(k, "Content-Length")) has_length = true;
  }
  // A length set by the handler is kept. Otherwise the full size is announced even for a cut
  // reply: a 10-byte body says 10 and sends 5, which lets the client notice the loss.
  if (!has_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += "\r\n";
  out += head_only_half ? r.body.substr(0, r.body.size() / 2) : r.body;
  return out;
}

}  // namespace

std::string HttpExchange::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) return v;
  }
  return {};
}

bool HttpExchange::HasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (sameName(h.first, name)) return true;
  }
  return false;
}

HttpScriptServer::HttpScriptServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ListenOnLoopback(port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpScriptServer::~HttpScriptServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  {
    // Shutting the sockets down wakes threads blocked in recv. Taking mu_ between setting the flag
    // and notifying also means a kHang thread cannot test the flag and then miss the wake-up.
    std::lock_guard lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  acceptor_.join();
  for (auto& t : threads_) t.join();
  // Closed after the joins, so no thread can still be using a number that the system may hand out
  // again.
  for (int fd : open_fds_) ::close(fd);
  ::close(listen_fd_);
}

std::string HttpScriptServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpExchange> HttpScriptServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void HttpScriptServer::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    int n = ++accepted_;
    std::lock_guard lock(mu_);
    // Checked again under mu_: a connection added after the destructor's sweep would never be shut
    // down, and joining its thread could wait forever.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd, n] { serve(fd, n); });
  }
}

void HttpScriptServer::serve(int fd, int connection) {
  std::string buf;
  char chunk[65536];
  auto fill = [&]() {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  };
  for (;;) {
    size_t end;
    // buf may already hold the next request's first bytes from an earlier read, so it is searched
    // before more is received.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return;
    }
    HttpExchange ex;
    ex.connection = connection;
    std::string_view head(buf.data(), end);
    size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    size_t s1 = request_line.find(' ');
    size_t s2 = request_line.rfind(' ');
    ex.method = std::string(request_line.substr(0, s1));
    // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are at 3
    // and 6, which gives 2 characters from 4.
    ex.target = std::string(request_line.substr(s1 + 1, s2 - s1 - 1));
    size_t length = 0;
    // line_end stands on the line break before the header to be read, so each line starts 2 bytes
    // after it.
    while (line_end != std::string_view::npos && line_end < head.size()) {
      size_t next = head.find("\r\n", line_end + 2);
      std::string_view line = head.substr(line_end + 2, next == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : next - line_end - 2);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        ex.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        if (sameName(line.substr(0, colon), "Content-Length")) length = std::stoul(std::string(value));
      }
      line_end = next;
    }
    // head points into buf and is invalid from here on; ex holds copies.
    buf.erase(0, end + 4);
    while (buf.size() < length) {
      if (!fill()) return;
    }
    ex.body = buf.substr(0, length);
    buf.erase(0, length);
    {
      std::lock_guard lock(mu_);
      // Recorded before the handler runs, so a request that is dropped or left hanging is listed
      // too.
      requests_.push_back(ex);
    }
    // Runs without mu_, so the handler may call requests(). Handlers for different connections can
    // run at the same time.
    HttpReply reply = handler_(ex);
    switch (reply.fault) {
      case HttpReply::Fault::kNone:
        if (!SendAll(fd, render(reply))) return;
        // continue goes to the next request on this connection, while a break only leaves the
        // switch and reaches the shutdown below.
        continue;
      case HttpReply::Fault::kDrop:
        break;
      case HttpReply::Fault::kHang: {
        std::unique_lock lock(mu_);
        stopped_.wait(lock, [&] { return stopping_.load(); });
        break;
      }
      case HttpReply::Fault::kRaw:
        SendAll(fd, reply.raw);
        break;
      case HttpReply::Fault::kCutBody:
        SendAll(fd, render(reply, true));
        break;
    }
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
}

}  // namespace vellumix::testing
