// A small HTTP/1.1 server on loopback for tests: every request is answered
// by a handler the test supplies, and everything that arrives is recorded.
// Connections are kept open between requests, so tests can count them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vellumix::testing {

struct HttpExchange {
  std::string method;
  std::string target;  // the request target exactly as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // which accepted connection carried it, from 1

  // The value of a header (names compared without regard to case), or "".
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct HttpReply {
  enum class Fault {
    kNone,
    kDrop,     // close the connection without answering
    kHang,     // never answer (until the server stops)
    kRaw,      // send raw as it is, then close
    kCutBody,  // send the headers and half the body, then close
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Fault fault = Fault::kNone;
  std::string raw;

  static HttpReply Status(int status, std::string body = {}) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  HttpReply& With(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

class HttpScriptServer {
 public:
  using Handler = std::function<HttpReply(const HttpExchange&)>;

  explicit HttpScriptServer(Handler handler);
  ~HttpScriptServer();
  HttpScriptServer(const HttpScriptServer&) = delete;
  HttpScriptServer& operator=(const HttpScriptServer&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>"

  std::vector<HttpExchange> requests() const;
  int connections() const { return accepted_.load(); }

 private:
  void acceptLoop();
  void serve(int fd, int connection);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable stopped_;
  std::vector<HttpExchange> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vellumix::testing
