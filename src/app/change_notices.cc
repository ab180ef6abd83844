// The page hears of changes made to the open vault by other programs.
#include "app/app.h"
#include "base/format.h"
#include "app/errors.h"
#include "base/log.h"
#include "base/page_hooks.h"

namespace vellumix::app {
namespace {

constexpr auto kNoticeDeadline = std::chrono::seconds(5);

}  // namespace

std::shared_ptr<ChangeWatcher> App::watcher() {
  std::lock_guard lock(watch_mu_);
  return watch_;
}

void App::restartWatch() {
  std::shared_ptr<vault::Vault> v;  // stays null when nothing is to be watched
  if (opts_.watch_changes) {
    std::lock_guard lock(mu_);
    v = vault_;
  }
  std::shared_ptr<ChangeWatcher> old;
  {
    std::lock_guard lock(watch_mu_);
    if (watch_ && watch_->vault() == v) return;
    old = std::move(watch_);
    if (v) {
      watch_ = std::make_shared<ChangeWatcher>(
          v, [this](const ChangeNotice& n) { tellPage(n); }, ChangeWatcher::Timing{});
      watch_->SetFocused(focused_.load());
    }
  }
  // The old watcher's worker may be telling the page: it ends outside the lock.
  old.reset();
}

Status App::WatchFiles(const std::vector<std::string>& paths) {
  auto w = watcher();
  if (!w) return HasVault() ? Ok() : Fail(ErrNoVault);
  w->SetOpenFiles(paths);
  return Ok();
}

void App::tellPage(const ChangeNotice& notice) {
  auto win = window();
  if (!win || win->Destroyed()) return;
  auto json = ToPageJson(ToJson(notice));
  if (!json) {
    Logf("cannot tell the page of changes: %v", json.error());
    return;
  }
  auto answer = win->CallFunction(Sprintf("return window.%s?.(%s) ?? true;", kPageHookChanges, *json),
                                  kNoticeDeadline);
  if (!answer) Logf("cannot tell the page of changes: %v", answer.error());
}

}  // namespace vellumix::app
