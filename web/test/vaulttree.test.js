import { describe, expect, it } from "vitest";
import { loadFirstTree } from "../src/vaulttree.js";

// A promise resolved or rejected by hand.
function later() {
  let resolve, reject;
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("the first tree of a vault", () => {
  it("shows the kept tree at once and the fresh one when it arrives", async () => {
    const kept = later();
    const fresh = later();
    const shown = [];
    const done = loadFirstTree({ cached: () => kept.promise, fresh: () => fresh.promise, show: (t, r) => shown.push([t, r]) });
    kept.resolve("kept");
    await tick();
    expect(shown).toEqual([["kept", true]]);
    fresh.resolve("fresh");
    await done;
    expect(shown).toEqual([["kept", true], ["fresh", false]]);
  });

  it("never shows a kept tree after the fresh one, nor a missing or failed one", async () => {
    for (const keptAnswer of ["late", null, new Error("unreadable")]) {
      const kept = later();
      const shown = [];
      const done = loadFirstTree({ cached: () => kept.promise, fresh: async () => "fresh", show: (t, r) => shown.push([t, r]) });
      await tick();
      if (keptAnswer instanceof Error) kept.reject(keptAnswer);
      else kept.resolve(keptAnswer);
      await done;
      expect(shown).toEqual([["fresh", false]]);
    }
  });

  it("a fresh tree that fails leaves the kept one shown, even one that comes after, and says why", async () => {
    const failing = () => tick().then(() => Promise.reject(new Error("offline")));
    for (const cached of [async () => "kept", () => tick().then(tick).then(() => "kept")]) {
      const shown = [];
      await expect(loadFirstTree({ cached, fresh: failing, show: (t, r) => shown.push([t, r]) })).rejects.toThrow("offline");
      expect(shown).toEqual([["kept", true]]);
    }
  });
});
