#include "webdav/handle_pool.h"

#include <curl/curl.h>

#include <algorithm>

namespace vellumix::webdav {

HandlePool::~HandlePool() {
  for (const Idle& i : idle_) curl_easy_cleanup(i.handle);
}

CURL* HandlePool::Acquire() {
  std::vector<CURL*> expired;
  CURL* handle = nullptr;
  {
    std::lock_guard lock(mu_);
    const auto cutoff = Clock::now() - kIdleLimit;
    // Released handles are appended, so the list runs from oldest to newest.
    auto stale = std::find_if(idle_.begin(), idle_.end(),
                              [&](const Idle& i) { return i.since >= cutoff; });
    for (auto it = idle_.begin(); it != stale; ++it) expired.push_back(it->handle);
    idle_.erase(idle_.begin(), stale);
    if (!idle_.empty()) {
      handle = idle_.back().handle;
      idle_.pop_back();
    }
  }
  // Closing connections may write to the network: not under the lock.
  for (CURL* h : expired) curl_easy_cleanup(h);
  return handle ? handle : curl_easy_init();
}

void HandlePool::Release(CURL* handle) {
  std::lock_guard lock(mu_);
  idle_.push_back({handle, Clock::now()});
}

}  // namespace vellumix::webdav
