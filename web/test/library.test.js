import { describe, expect, it } from "vitest";
import { librarySaver, mergeLibraryItems, packageText, parseLibraryItems } from "../src/library.js";
import { manualTimers } from "./fakes.js";

const el = { type: "rectangle", x: 0, y: 0 };

describe("library texts", () => {
  it("reads every package shape", () => {
    const cases = [
      [JSON.stringify({ type: "excalidrawlib", libraryItems: [{ id: "a", elements: [el] }] }), 1],
      [JSON.stringify({ library: [[el], [el, el]] }), 2],
      [JSON.stringify([{ id: "a", elements: [el] }, { id: "b", elements: [] }]), 2],
      [JSON.stringify([el, el]), 1],
      [JSON.stringify({ name: "x", elements: [el] }), 1],
      ["[]", 0],
      ["not json", 0],
    ];
    for (const [text, count] of cases) expect(parseLibraryItems(text), text).toHaveLength(count);
  });

  it("merges by id and writes a package that reads back", () => {
    const merged = mergeLibraryItems([{ id: "a", elements: [] }], [{ id: "a", elements: [el] }, { id: "b", elements: [] }]);
    expect(merged.map((i) => i.id)).toEqual(["a", "b"]);
    expect(parseLibraryItems(packageText(merged)).map((i) => i.id)).toEqual(["a", "b"]);
  });
});

describe("library writes", () => {
  function saverOn(save) {
    const timers = manualTimers();
    const failed = [];
    const library = librarySaver({ save, fail: (err) => failed.push(err.message), delay: 1000, timers });
    return { library, timers, failed };
  }

  it("nothing is written before the vault's library was read", async () => {
    const written = [];
    let read = false;
    const timers = manualTimers();
    const library = librarySaver({
      save: async (text) => written.push(JSON.parse(text)),
      fail: () => {},
      delay: 1000,
      timers,
      canWrite: () => read,
    });
    library.changed([{ id: "made while the read failed" }]);
    await timers.runAll();
    await library.flush();
    expect(written).toEqual([]);
    read = true;
    library.changed([{ id: "a" }]);
    await timers.runAll();
    expect(written).toEqual([[{ id: "a" }]]);
  });

  it("a burst of changes is one write of the latest items, after the pause", async () => {
    const written = [];
    const { library, timers } = saverOn(async (text) => written.push(JSON.parse(text)));
    library.changed([{ id: "a" }]);
    library.changed([{ id: "a" }, { id: "b" }]);
    expect(timers.count).toBe(1);
    expect(timers.delays).toEqual([1000]);
    expect(written).toEqual([]);
    await timers.runAll();
    expect(written).toEqual([[{ id: "a" }, { id: "b" }]]);
  });

  it("flush writes what waits at once, and only once", async () => {
    const written = [];
    const { library, timers } = saverOn(async (text) => written.push(text));
    await library.flush();
    expect(written).toEqual([]);
    library.changed([{ id: "a" }]);
    await library.flush();
    expect(written).toEqual([JSON.stringify([{ id: "a" }])]);
    expect(timers.count).toBe(0);
    await library.flush();
    expect(written).toHaveLength(1);
  });

  it("a failed write is reported, and the next change is written again", async () => {
    let refuse = true;
    const written = [];
    const { library, failed } = saverOn(async (text) => {
      if (refuse) throw new Error("disk full");
      written.push(text);
    });
    library.changed([{ id: "a" }]);
    await library.flush();
    expect(failed).toEqual(["disk full"]);
    refuse = false;
    library.changed([{ id: "b" }]);
    await library.flush();
    expect(written).toEqual([JSON.stringify([{ id: "b" }])]);
  });
});
