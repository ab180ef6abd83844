/*
 * A worker thread sleeps on wake_ until its next try is due, Poke asks for one or the destructor
 * stops it, then calls attempt with mu_ released. A failed try lengthens the pause; success or a
 * vanished vault ends the thread, and later pokes have no effect.
 */
#include "app/reconnect.h"

#include <algorithm>

#include "base/deadline.h"
#include "base/log.h"

namespace vellumix::app {

Reconnector::Reconnector(std::weak_ptr<vault::OfflineVault> v, std::function<void()> online, Timing t)
    : vault_(std::move(v)), online_(std::move(online)), timing_(t), worker_([this] { run(); }) {}

Reconnector::~Reconnector() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void Reconnector::Poke() {
  {
    std::lock_guard lock(mu_);
    if (last_try_ != Clock::time_point{} && Clock::now() - last_try_ < timing_.least_gap) return;
    poked_ = true;
  }
  wake_.notify_all();
}

bool Reconnector::attempt() {
  auto v = vault_.lock();
  if (!v) return true;
  auto reached = v->Reconnect(Deadline::After(timing_.request));
  if (!reached) {
    Logf("the remote vault's server is still not reached: %v", reached.error());
    return false;
  }
  // Runs on worker_, so it must not destroy this Reconnector, whose destructor joins that thread.
  online_();
  return true;
}

void Reconnector::run() {
  auto pause = timing_.first;
  std::unique_lock lock(mu_);
  auto next = Clock::now() + pause;
  while (!stopping_) {
    wake_.wait_until(lock, next, [&] { return stopping_ || poked_; });
    if (stopping_) return;
    if (!poked_ && Clock::now() < next) continue;
    poked_ = false;
    last_try_ = Clock::now();
    lock.unlock();
    const bool over = attempt();
    lock.lock();
    if (over) return;
    // With the default timing the pauses are 30, 60, 120, 240 and then 300 seconds.
    pause = std::min(pause * 2, timing_.longest);
    next = Clock::now() + pause;
  }
}

}  // namespace vellumix::app
