import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startRetry } from "../src/retry.js";

// Resolves when the attempt is called; settle(done) answers it.
function controlledAttempt() {
  const calls = [];
  const attempt = vi.fn(() => new Promise((resolve) => calls.push(resolve)));
  return { attempt, calls, settle: (done) => calls.shift()(done) };
}

describe("retrying the stored vault", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("tries every 30 s after the previous try answered, until one works", async () => {
    const { attempt, settle } = controlledAttempt();
    const busy = [];
    startRetry(attempt, { onBusy: (b) => busy.push(b) });
    await vi.advanceTimersByTimeAsync(29_999);
    expect(attempt).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempt).toHaveBeenCalledTimes(1);
    // A slow try (a server timing out) is never overlapped.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    settle(false);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempt).toHaveBeenCalledTimes(2);
    settle(true);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(attempt).toHaveBeenCalledTimes(2);
    expect(busy).toEqual([true, false, true, false]);
  });

  it("tries at once on demand, joining a running try, and restarts the pause", async () => {
    const { attempt, settle } = controlledAttempt();
    const retry = startRetry(attempt);
    await vi.advanceTimersByTimeAsync(20_000);
    const first = retry.now();
    const second = retry.now();
    expect(attempt).toHaveBeenCalledTimes(1);
    settle(false);
    await first;
    await second;
    await vi.advanceTimersByTimeAsync(29_999);
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it("a failed try counts as not done; nothing runs once stopped", async () => {
    const attempt = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValue(false);
    const busy = [];
    const retry = startRetry(attempt, { every: 1000, onBusy: (b) => busy.push(b) });
    await vi.advanceTimersByTimeAsync(2000);
    expect(attempt).toHaveBeenCalledTimes(2);
    retry.stop();
    await retry.now();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it("a try that answers after the chooser went away changes nothing", async () => {
    const { attempt, settle } = controlledAttempt();
    const busy = [];
    const retry = startRetry(attempt, { onBusy: (b) => busy.push(b) });
    retry.now();
    retry.stop();
    settle(false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    expect(busy).toEqual([true]);
  });
});
