import { describe, expect, it } from "vitest";
import { changeAction, ownMoves, readNotice, watchList } from "../src/changes.js";

describe("changeAction", () => {
  it("decides per document state and notice", () => {
    const saved = { fingerprint: "fp1", pending: false, state: "saved" };
    const cases = [
      // [name, doc, fingerprint of the new version, action]
      ["own save", saved, "fp1", "ignore"],
      ["changed, nothing unsaved", saved, "fp2", "reload"],
      ["changed, edits waiting", { ...saved, pending: true, state: "dirty" }, "fp2", "stale"],
      ["changed, save failed", { ...saved, pending: true, state: "failed" }, "fp2", "stale"],
      ["changed, choice already open", { ...saved, pending: true, state: "stale" }, "fp2", "ignore"],
    ];
    for (const [name, doc, fingerprint, want] of cases) {
      expect(changeAction(doc, fingerprint), name).toBe(want);
    }
  });
});

describe("readNotice", () => {
  it("keeps well-formed entries and treats anything else as no change", () => {
    expect(readNotice(undefined)).toEqual({ tree: false, files: [] });
    expect(readNotice({ files: "a", tree: 1 })).toEqual({ tree: true, files: [] });
    expect(
      readNotice({
        files: [{ path: "a.excalidraw", fingerprint: "f" }, null, { path: "" }, { fingerprint: "x" }, { path: "b.mindmap", removed: true, fingerprint: null }],
      }),
    ).toEqual({
      tree: false,
      files: [
        { path: "a.excalidraw", fingerprint: "f", removed: false },
        { path: "b.mindmap", fingerprint: "", removed: true },
      ],
    });
  });
});

describe("watchList", () => {
  it("tells the native side only when the set of open files changed", () => {
    const cases = [
      // [paths now, last sent, list, changed]
      [[], null, [], true],
      [["b", "a"], null, ["a", "b"], true],
      [["b", "a"], ["a", "b"], ["a", "b"], false],
      [["a", "a"], ["a"], ["a"], false],
      [["a", "c"], ["a", "b"], ["a", "c"], true],
      [["a"], ["a", "b"], ["a"], true],
      [[], ["a"], [], true],
    ];
    for (const [paths, last, list, changed] of cases) {
      expect(watchList(paths, last), JSON.stringify([paths, last])).toEqual({ list, changed });
    }
  });
});

describe("ownMoves", () => {
  it("covers the moved item and what it holds while the move runs, and a moment after", async () => {
    const later = [];
    const moves = ownMoves((fn) => later.push(fn));
    let during = null;
    const result = await moves.run("notes", async () => {
      during = ["notes", "notes/a.excalidraw", "notes2/a.excalidraw", "other.smm"].map(moves.covers);
      return "ideas";
    });
    expect(result).toBe("ideas");
    expect(during).toEqual([true, true, false, false]);
    // A notice that arrives just after the answer still counts as ours.
    expect(moves.covers("notes/a.excalidraw")).toBe(true);
    later.forEach((fn) => fn());
    expect(moves.covers("notes/a.excalidraw")).toBe(false);
  });

  it("a failed move ends too, and its error goes to the caller", async () => {
    const later = [];
    const moves = ownMoves((fn) => later.push(fn));
    await expect(moves.run("a.smm", async () => {
      throw new Error("name taken");
    })).rejects.toThrow("name taken");
    later.forEach((fn) => fn());
    expect(moves.covers("a.smm")).toBe(false);
  });
});
