import { describe, expect, it, vi } from "vitest";
import { followReconnect } from "../src/offline.js";

// State reads answered by hand, in the order they were made.
function controlledReads() {
  const pending = [];
  const readState = vi.fn(() => new Promise((resolve, reject) => pending.push({ resolve, reject })));
  return {
    readState,
    answer: (state) => pending.shift().resolve(state),
    refuse: () => pending.shift().reject(new Error("State unavailable")),
    get waiting() {
      return pending.length;
    },
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const OFFLINE = { vault: "webdav://nas:5006/team/Plans", isRemote: true, offline: true };
const ONLINE = { ...OFFLINE, offline: false };

describe("an offline vault coming back online", () => {
  it("reads the state after each tree notice and reports once, with the first state that is online", async () => {
    const cases = [
      // [name, answers to successive notices, reads before back]
      ["online at the first notice", [ONLINE], 1],
      ["still offline, then online", [OFFLINE, ONLINE], 2],
      ["a failed read counts as still offline", [new Error("x"), ONLINE], 2],
      ["a state without a vault is not a reconnection", [{ ...ONLINE, vault: "" }, ONLINE], 2],
    ];
    for (const [name, answers, reads] of cases) {
      const r = controlledReads();
      const back = vi.fn();
      const follow = followReconnect(r.readState, back);
      for (const a of answers) {
        const done = follow.treeChanged();
        if (a instanceof Error) r.refuse();
        else r.answer(a);
        await done;
      }
      expect(r.readState, name).toHaveBeenCalledTimes(reads);
      expect(back.mock.calls, name).toEqual([[ONLINE]]);
      await follow.treeChanged();
      expect(r.readState, `${name}: no read once back`).toHaveBeenCalledTimes(reads);
    }
  });

  it("one read at a time; notices during a read make one more read after it", async () => {
    const r = controlledReads();
    const back = vi.fn();
    const follow = followReconnect(r.readState, back);
    follow.treeChanged();
    follow.treeChanged();
    follow.treeChanged();
    expect(r.waiting).toBe(1);
    // The first read was answered before the native side went online.
    r.answer(OFFLINE);
    await tick();
    expect(r.readState).toHaveBeenCalledTimes(2);
    r.answer(ONLINE);
    await tick();
    expect(r.readState).toHaveBeenCalledTimes(2);
    expect(back).toHaveBeenCalledTimes(1);
  });

  it("a read that answers after the notebook went away changes nothing", async () => {
    const r = controlledReads();
    const back = vi.fn();
    const follow = followReconnect(r.readState, back);
    const done = follow.treeChanged();
    follow.stop();
    r.answer(ONLINE);
    await done;
    await follow.treeChanged();
    expect(back).not.toHaveBeenCalled();
    expect(r.readState).toHaveBeenCalledTimes(1);
  });
});
