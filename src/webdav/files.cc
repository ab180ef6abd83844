/*
 * Reads and writes whole files with GET and PUT, turning HTTP statuses into the client's named
 * errors. WriteFile and CreateFile differ in the precondition header they set, and both end in
 * put, which sends the request and returns the new tag.
 */
#include "base/format.h"
#include "webdav/client.h"
#include "webdav/paths.h"

namespace vellumix::webdav {

Result<Client::FileData> Client::ReadFile(Deadline d, std::string_view path) const {
  auto resp = send(newRequest(d, "GET", path, std::nullopt));
  if (!resp) return Fail(Errorf("GET 请求失败: %w", resp.error()));
  const int status = resp->status;
  if (status == 404) return Fail(ErrNotFound);
  if (status == 401 || status == 403) return Fail(authDenied(*resp));
  if (status < 200 || status > 299) return Fail(Errorf("GET 响应代码: %d", status));
  // Checked after the status, so a 404 stays ErrNotFound whatever became of its body.
  if (resp->body_error) return Fail(*resp->body_error);
  return FileData{std::move(resp->body), cleanETag(resp->etag)};
}

Result<std::string> Client::WriteFile(Deadline d, std::string_view path, std::string_view data,
                                      std::string_view etag) const {
  Request req = newRequest(d, "PUT", path, data);
  req.SetHeader("Content-Type", "application/json; charset=utf-8");
  if (!etag.empty()) {
    // cleanETag hands tags out bare, while If-Match needs quotes: abc is sent as "abc", and a tag
    // already starting with a quote goes unchanged.
    req.SetHeader("If-Match", etag.starts_with('"') ? std::string(etag) : "\"" + std::string(etag) + "\"");
  }
  return put(req);
}

Result<std::string> Client::CreateFile(Deadline d, std::string_view path,
                                       std::string_view data) const {
  Request req = newRequest(d, "PUT", path, data);
  req.SetHeader("Content-Type", "application/json; charset=utf-8");
  req.SetHeader("If-None-Match", "*");
  return put(req);
}

Result<std::string> Client::put(const Request& req) const {
  auto resp = send(req);
  if (!resp) return Fail(Errorf("PUT 请求失败: %w", resp.error()));
  const int status = resp->status;
  // Either header can cause this: the file changed under If-Match, or exists under If-None-Match.
  if (status == 412) return Fail(ErrPreconditionFailed);
  if (status == 401 || status == 403) return Fail(authDenied(*resp));
  if (status < 200 || status > 299) return Fail(Errorf("PUT 响应代码: %d", status));
  return cleanETag(resp->etag);
}

}  // namespace vellumix::webdav
