/*
 * Asks a WebDAV server about a path with PROPFIND and turns the reply into file records. Stat and
 * ReadDir differ in the depth they send, "0" for the item alone and "1" for a folder and its
 * direct members; both go through propfind, which repeats an exchange refused with 405 once with
 * the trailing slash toggled. doPropfind makes one exchange and maps its status to the errors that
 * propfind and the callers tell apart.
 */
#include "base/format.h"
#include "webdav/client.h"
#include "webdav/paths.h"
#include "webdav/wire.h"

namespace vellumix::webdav {

Result<Client::Propfound> Client::doPropfind(Deadline d, std::string_view path,
                                             std::string_view depth) const {
  Request req = newRequest(d, "PROPFIND", path, kPropfindBody);
  req.max_reply = kMaxListingBytes;
  req.SetHeader("Depth", std::string(depth));
  req.SetHeader("Content-Type", "application/xml; charset=\"utf-8\"");
  auto resp = send(req);
  if (!resp) return Fail(Errorf("PROPFIND 请求失败: %w", resp.error()));
  switch (resp->status) {
    case 404: return Fail(ErrNotFound);
    case 405: return Fail(ErrMethodNotAllowed);
    case 401:
    case 403: return Fail(authDenied(*resp));
    case 200:
    case 207: break;
    default: return Fail(Errorf("PROPFIND 响应错误代码: %d", resp->status));
  }
  // The status is judged before this, so a 404 whose body broke off still means not found. A
  // listing that broke off fails here instead of being parsed as if whole.
  if (resp->body_error) return Fail(Errorf("读取响应内容失败: %w", *resp->body_error));
  auto records = parseMultiStatus(resp->body);
  if (!records) return Fail(records.error());
  return Propfound{std::move(*records), std::move(resp->path)};
}

Result<Client::Propfound> Client::propfind(Deadline d, std::string_view path,
                                           std::string_view depth) const {
  auto first = doPropfind(d, path, depth);
  if (first || !first.error().Is(ErrMethodNotAllowed)) return first;
  // Some servers answer 405 for a folder named without its trailing slash
  // (or with one); the other form is tried once.
  std::string other(path);
  // "notes" becomes "notes/", while "notes//" loses both slashes and becomes "notes".
  if (other.ends_with('/')) {
    while (other.ends_with('/')) other.pop_back();
  } else {
    other += '/';
  }
  auto retry = doPropfind(d, other, depth);
  if (retry) return retry;
  return Fail(Errorf(
      "群晖 WebDAV 返回 405 (方法不被允许)：请检查路径 %q "
      "在群晖中是否属于已创建的共享文件夹，且当前账号拥有该文件夹的 WebDAV 访问权限",
      path));
}

Result<FileInfo> Client::Stat(Deadline d, std::string_view path) const {
  auto found = propfind(d, path, "0");
  if (!found) return Fail(found.error());
  if (found->records.empty()) return Fail(ErrNotFound);
  return std::move(found->records.front());
}

Result<std::vector<FileInfo>> Client::ReadDir(Deadline d, std::string_view path) const {
  std::string dir(path);
  // With the slash added first, "notes" is asked for as "notes/", and the retry after a 405 tries
  // "notes".
  if (!dir.ends_with('/')) dir += '/';
  auto found = propfind(d, dir, "1");
  if (!found) return Fail(found.error());
  // The folder's own record is dropped, whether the server names it by the
  // path asked for or, after a redirect, by the path that answered.
  const std::string self = normalizePath(fullPath(dir));
  const std::string answered = normalizePath(found->answered_path);
  std::vector<FileInfo> out;
  out.reserve(found->records.size());
  for (FileInfo& fi : found->records) {
    if (fi.path == self || fi.path == answered) continue;
    out.push_back(std::move(fi));
  }
  return out;
}

}  // namespace vellumix::webdav
