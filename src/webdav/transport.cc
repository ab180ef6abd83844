#include "webdav/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

#include "base/format.h"
#include "webdav/errors.h"
#include "webdav/paths.h"
#include "webdav/redirect.h"

namespace vellumix::webdav {

namespace {

const Error& deadlineExceeded() {
  static const Error err("deadline exceeded");
  return err;
}

struct Exchange {
  Response* resp;
  Deadline caller;
  size_t max_body;            // the request's cap on the reply body
  int status = 0;             // of the last status line seen
  bool headers_done = false;  // a final (non-1xx) header block arrived whole
  bool too_large = false;     // the body passed max_body and was cut off
};


std::string_view trimLine(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t')) {
    v.remove_suffix(1);
  }
  return v;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new reply on the same transfer (the library's Digest exchange):
    // nothing of the one before it counts.
    x->headers_done = false;
    x->resp->etag.clear();
    x->resp->body.clear();
    x->resp->auth_schemes.clear();
    size_t sp = line.find(' ');
    int code = 0;
    if (sp != std::string_view::npos) {
      std::from_chars(line.data() + sp + 1, line.data() + line.size(), code);
    }
    x->status = code;
  } else if (trimLine(line).empty()) {
    if (x->status >= 200) x->headers_done = true;
  } else if (hasPrefixNoCase(line, "etag:")) {
    x->resp->etag = std::string(trimLine(line.substr(5)));
  } else if (hasPrefixNoCase(line, "www-authenticate:")) {
    std::string_view v = trimLine(line.substr(17));
    std::string scheme(v.substr(0, v.find(' ')));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    x->resp->auth_schemes.push_back(std::move(scheme));
  } else if (hasPrefixNoCase(line, "content-length:")) {
    std::string_view v = trimLine(line.substr(15));
    size_t len = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), len);
    if (ec == std::errc() && end == v.data() + v.size()) {
      // A server may claim any length: memory is reserved up to the cap.
      x->resp->body.reserve(std::min(len, x->max_body));
    }
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  if (size * n > x->max_body - x->resp->body.size()) {
    x->too_large = true;
    return 0;  // ends the transfer
  }
  x->resp->body.append(data, size * n);
  return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->caller.Expired() ? 1 : 0;
}

long millis(std::chrono::steady_clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<long>(std::clamp<int64_t>(ms, 1, INT32_MAX));
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Returns a handle to the pool when the request is done with it.
struct Lease {
  HandlePool& pool;
  CURL* h;
  ~Lease() {
    if (h) pool.Release(h);
  }
};

}  // namespace

Transport::Transport(bool insecure_skip_verify) : insecure_(insecure_skip_verify) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<Response> Transport::send(CURL* h, const Request& req, Deadline chain,
                                 std::string& location) {
  Response resp;
  Exchange x{&resp, req.deadline, req.max_reply};
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_reset(h);
  const std::string url = req.to.scheme + "://" + req.to.host + escapePath(req.to.path.empty() ? "/" : req.to.path);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, req.raw_target.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  curl_slist* raw = nullptr;
  for (const auto& [name, value] : req.headers) {
    raw = curl_slist_append(raw, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip before a body; and no default
  // Accept line of the library's own.
  raw = curl_slist_append(raw, "Expect:");
  raw = curl_slist_append(raw, "Accept:");
  std::unique_ptr<curl_slist, SlistFree> headers(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (req.digest) {
    // The library answers the server's challenge (it sends the request
    // once without a login to get one).
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
    curl_easy_setopt(h, CURLOPT_USERNAME, req.digest->user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, req.digest->password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Only the web's own protocols, whatever an address or a redirect names.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(HandlePool::kIdleLimit.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, millis(chain.Remaining()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   millis(std::min<std::chrono::steady_clock::duration>(kConnectLimit, chain.Remaining())));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, insecure_ ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, insecure_ ? 0L : 2L);
  // A proxy from the environment is reached through a tunnel, so that the
  // request line keeps the raw target instead of a full address.
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);

  CURLcode code = curl_easy_perform(h);

  long opened = 0;
  if (curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK) connections_ += opened;

  if (code != CURLE_OK) {
    // The library's own time limit is the caller's deadline when that comes
    // first; either way the caller's deadline is what ended the request.
    const bool caller_ended = req.deadline.Expired() ||
                              (code == CURLE_OPERATION_TIMEDOUT && req.deadline.at() <= chain.at());
    Error err = caller_ended  ? deadlineExceeded()
                : x.too_large ? replyTooLarge(req.max_reply)
                              : Error(errbuf[0] ? errbuf : curl_easy_strerror(code));
    if (!x.headers_done) return Fail(std::move(err));
    resp.body_error = std::move(err);
  }
  resp.status = x.status;
  resp.path = req.to.path;
  char* redirect = nullptr;
  location.clear();
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
    location = redirect;
  }
  return resp;
}

Result<Response> Transport::RoundTrip(const Request& first) {
  const Deadline chain = first.deadline.Earlier(Deadline::After(kRequestLimit));
  if (first.deadline.Expired()) return Fail(deadlineExceeded());
  Lease lease{pool_, pool_.Acquire()};
  if (!lease.h) return Fail(Error("cannot make an HTTP handle"));

  Request next;
  const Request* cur = &first;
  std::string location;
  for (int n = 1;; ++n) {
    auto resp = send(lease.h, *cur, chain, location);
    if (!resp) return resp;
    if (!isRedirect(resp->status) || location.empty()) return resp;
    if (n >= kMaxRequests) return Fail(Error("stopped after 10 redirects"));
    auto to = parseAddress(location);
    if (!to) return Fail(Errorf("cannot follow redirect to %q: %w", location, to.error()));
    if (auto allowed = mayFollow(first, *to); !allowed) return Fail(allowed.error());
    next = redirected(first, *cur, resp->status, std::move(*to));
    cur = &next;
  }
}

}  // namespace vellumix::webdav
