// Trying something again on a schedule until it works: the chooser retries
// the stored vault every 30 s while it shows, and "重试" tries at once. One
// attempt at a time: a slow one (a server timing out) is never overlapped,
// and the next pause starts when it has answered.

export const RETRY_EVERY_MS = 30_000;

// attempt() resolves true when done (no more tries), false to try again;
// a rejected attempt counts as not done. onBusy(bool) hears when an
// attempt starts and ends.
export function startRetry(attempt, { every = RETRY_EVERY_MS, onBusy = () => {} } = {}) {
  let timer = null;
  let running = null;
  let stopped = false;

  const schedule = () => {
    clearTimeout(timer);
    timer = stopped ? null : setTimeout(now, every);
  };

  function now() {
    if (stopped) return Promise.resolve();
    if (running) return running;
    clearTimeout(timer);
    timer = null;
    onBusy(true);
    const tried = (async () => {
      try {
        return await attempt();
      } catch {
        return false;
      }
    })();
    running = tried.then((done) => {
      running = null;
      if (stopped) return;
      onBusy(false);
      if (done) stopped = true;
      else schedule();
    });
    return running;
  }

  schedule();
  return {
    now,
    stop() {
      stopped = true;
      clearTimeout(timer);
      timer = null;
    },
  };
}
