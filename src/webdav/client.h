// A small WebDAV client for one server: one connection pool, shared freely
// between threads, no state beyond its settings and what it learns of the
// server's needs (the form of request targets, the login scheme).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/deadline.h"
#include "base/error.h"
#include "webdav/address.h"
#include "webdav/config.h"
#include "webdav/errors.h"
#include "webdav/request.h"
#include "webdav/transport.h"

namespace vellumix::webdav {

class Client;

// Checks and normalises the settings; sends nothing.
Result<std::unique_ptr<Client>> NewClient(Config cfg);

// Every operation takes the caller's deadline first, then server paths:
// slash-separated, relative to the endpoint's own path, with or without a
// leading slash.
class Client {
 public:
  Client(Config cfg, Address base);

  // One OPTIONS request to the endpoint's own path.
  Status Ping(Deadline d) const;
  // One PROPFIND of the endpoint's own path, judged as Ping judges OPTIONS.
  // Some servers answer OPTIONS without asking for the login ("rclone serve
  // webdav" answers 200 to any OPTIONS), so only this shows a wrong
  // password before the first real request.
  Status CheckLogin(Deadline d) const;

  Result<FileInfo> Stat(Deadline d, std::string_view path) const;
  // The folder's members in the server's order, without the folder itself.
  Result<std::vector<FileInfo>> ReadDir(Deadline d, std::string_view path) const;

  struct FileData {
    std::string data;
    std::string etag;  // may be empty
  };
  Result<FileData> ReadFile(Deadline d, std::string_view path) const;
  // The new entity tag (empty when the server sends none). A non-empty etag
  // is sent as "If-Match".
  Result<std::string> WriteFile(Deadline d, std::string_view path, std::string_view data,
                                std::string_view etag) const;
  // Writes a file that must not exist yet ("If-None-Match: *");
  // ErrPreconditionFailed when it does, on servers that honour the header.
  Result<std::string> CreateFile(Deadline d, std::string_view path, std::string_view data) const;

  Status Mkdir(Deadline d, std::string_view path) const;
  Status MkdirAll(Deadline d, std::string_view path) const;
  Status Delete(Deadline d, std::string_view path) const;
  Status Move(Deadline d, std::string_view src, std::string_view dst, bool overwrite) const;

  // Addresses of a server path: the full address in ordinary escaping, and
  // scheme, host and raw-encoded path (the "Destination" of a MOVE).
  std::string buildURL(std::string_view path) const;
  std::string buildRawURL(std::string_view path) const;
  // The full server path of path below the endpoint.
  std::string fullPath(std::string_view path) const;

  const Config& config() const { return cfg_; }
  const Address& baseURL() const { return base_; }
  int64_t ConnectionsOpened() const { return transport_->ConnectionsOpened(); }

 private:
  Request newRequest(Deadline d, std::string_view method, std::string_view path,
                     std::optional<std::string_view> body) const;
  // Writes req's target and "Destination" in form.
  void retarget(Request& req, TargetForm form) const;
  // Sends req and, when the server turns out to need another form of it
  // (send.cc), once more in that form.
  Result<Response> send(Request req) const;
  Result<std::string> put(const Request& req) const;

  struct Propfound {
    std::vector<FileInfo> records;
    std::string answered_path;  // where the reply came from, after redirects
  };
  Result<Propfound> doPropfind(Deadline d, std::string_view path, std::string_view depth) const;
  Result<Propfound> propfind(Deadline d, std::string_view path, std::string_view depth) const;

  const Config cfg_;
  const Address base_;
  std::unique_ptr<Transport> transport_;
  // Learnt from the server's replies, kept for the client's life.
  mutable std::atomic<bool> escaped_targets_{false};
  mutable std::atomic<bool> digest_{false};
};

// The records of a multistatus reply, in document order.
Result<std::vector<FileInfo>> parseMultiStatus(std::string_view body);

}  // namespace vellumix::webdav
