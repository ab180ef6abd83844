import { describe, expect, it } from "vitest";
import { ancestors, canMove, findNode, joinPath, kindOf, parentOf, rebase } from "../src/tree.js";

describe("paths", () => {
  it("join and parent", () => {
    expect(joinPath("", "a.excalidraw")).toBe("a.excalidraw");
    expect(joinPath("/notes/", "a")).toBe("notes/a");
    expect(parentOf("notes/sub/a.smm")).toBe("notes/sub");
    expect(parentOf("a")).toBe("");
    expect(ancestors("a/b/c.excalidraw")).toEqual(["a", "a/b"]);
  });

  it("rebase follows a renamed folder but not a name that merely starts the same", () => {
    expect(rebase("notes/a.excalidraw", "notes", "ideas")).toBe("ideas/a.excalidraw");
    expect(rebase("notes2/a.excalidraw", "notes", "ideas")).toBe("notes2/a.excalidraw");
    expect(rebase("notes", "notes", "ideas")).toBe("ideas");
  });

  it("a folder cannot move into itself or where it already is", () => {
    const cases = [
      ["notes", "notes", false],
      ["notes", "notes/sub", false],
      ["notes/a.excalidraw", "notes", false],
      ["notes/a.excalidraw", "", true],
      ["notes", "notes2", true],
      ["", "x", false],
    ];
    for (const [path, target, want] of cases) expect(canMove(path, target), `${path} -> ${target}`).toBe(want);
  });

  it("file kinds by extension, any case", () => {
    expect(kindOf("A.Excalidraw")).toBe("drawing");
    expect(kindOf("b.SMM")).toBe("mindmap");
    expect(kindOf("c.mindmap")).toBe("mindmap");
    expect(kindOf("d.json")).toBe("other");
  });

  it("finds nodes in a tree", () => {
    const root = {
      path: "",
      children: [{ path: "notes", children: [{ path: "notes/a.excalidraw" }] }, { path: "b.smm" }],
    };
    expect(findNode(root, "notes/a.excalidraw").path).toBe("notes/a.excalidraw");
    expect(findNode(root, "b.smm").path).toBe("b.smm");
    expect(findNode(root, "missing")).toBeNull();
  });
});
