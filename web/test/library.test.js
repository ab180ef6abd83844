import { describe, expect, it } from "vitest";
import { mergeLibraryItems, packageText, parseLibraryItems } from "../src/library.js";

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
