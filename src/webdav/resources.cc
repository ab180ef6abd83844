#include "base/format.h"
#include "webdav/client.h"
#include "webdav/paths.h"

namespace vellumix::webdav {

namespace {

// Success of a resource operation: any 2xx but 207, which for MOVE and
// DELETE reports members that failed. Servers differ in which one they
// pick: lighttpd answers a folder's MOVE with "HTTP/1.1 200 OK" where
// Apache says 201 or 204.
bool done(int status) { return status >= 200 && status <= 299 && status != 207; }

}  // namespace

Status Client::Mkdir(Deadline d, std::string_view path) const {
  std::string dir(path);
  if (!dir.ends_with('/')) dir += '/';
  auto resp = send(newRequest(d, "MKCOL", dir, std::nullopt));
  if (!resp) return Fail(Errorf("MKCOL 请求失败: %w", resp.error()));
  const int status = resp->status;
  // 405: the folder exists already.
  if (done(status) || status == 405) return Ok();
  if (status == 401 || status == 403) return Fail(authDenied(*resp));
  return Fail(Errorf("MKCOL 响应代码: %d", status));
}

Status Client::MkdirAll(Deadline d, std::string_view path) const {
  const std::string norm = normalizePath(path);
  std::string so_far;
  size_t i = 0;
  while (i < norm.size()) {
    size_t j = norm.find('/', i);
    if (j == std::string::npos) j = norm.size();
    std::string_view segment(norm.data() + i, j - i);
    i = j + 1;
    if (segment.empty()) continue;
    if (!so_far.empty()) so_far += '/';
    so_far += segment;
    if (auto st = Mkdir(d, so_far); !st) return st;
  }
  return Ok();
}

Status Client::Delete(Deadline d, std::string_view path) const {
  auto resp = send(newRequest(d, "DELETE", path, std::nullopt));
  if (!resp) return Fail(Errorf("DELETE 请求失败: %w", resp.error()));
  const int status = resp->status;
  // 404: what is already gone counts as deleted.
  if (done(status) || status == 404) return Ok();
  if (status == 401 || status == 403) return Fail(authDenied(*resp));
  return Fail(Errorf("DELETE 响应代码: %d", status));
}

Status Client::Move(Deadline d, std::string_view src, std::string_view dst, bool overwrite) const {
  Request req = newRequest(d, "MOVE", src, std::nullopt);
  req.destination = fullPath(dst);
  retarget(req, req.form);
  req.SetHeader("Overwrite", overwrite ? "T" : "F");
  auto resp = send(req);
  if (!resp) return Fail(Errorf("MOVE 请求失败: %w", resp.error()));
  const int status = resp->status;
  if (done(status)) return Ok();
  if (status == 404) return Fail(ErrNotFound);
  if (status == 412) return Fail(ErrPreconditionFailed);
  if (status == 401 || status == 403) return Fail(authDenied(*resp));
  return Fail(Errorf("MOVE 响应代码: %d", status));
}

}  // namespace vellumix::webdav
