import { describe, expect, it } from "vitest";
import { ancestors, canMove, filterTree, findNode, folderPaths, joinPath, kindOf, navigate, parentOf, rebase, rowWindow, visibleRows } from "../src/tree.js";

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

  it("lists the folders a move can go to, the vault's root first, files left out", () => {
    const root = {
      path: "",
      dir: true,
      children: [
        { path: "notes", dir: true, children: [{ path: "notes/sub", dir: true, children: [] }, { path: "notes/a.excalidraw" }] },
        { path: "b.smm" },
        { path: "ideas", dir: true },
      ],
    };
    expect(folderPaths(root)).toEqual(["", "notes", "notes/sub", "ideas"]);
    expect(folderPaths(null)).toEqual([""]);
  });
});

// A vault of `folders` folders of `files` drawings each, one sub-folder in the first.
function bigVault(folders, files) {
  const children = [];
  for (let f = 0; f < folders; f++) {
    const dir = `f${f}`;
    const kids = [];
    if (f === 0) kids.push({ path: "f0/sub", name: "sub", dir: true, children: [{ path: "f0/sub/x.excalidraw", name: "x.excalidraw" }] });
    for (let i = 0; i < files; i++) kids.push({ path: `${dir}/d${i}.excalidraw`, name: `d${i}.excalidraw` });
    children.push({ path: dir, name: dir, dir: true, children: kids });
  }
  return { path: "", name: "", dir: true, children };
}

describe("rows of the sidebar", () => {
  const root = bigVault(2000, 10);
  const paths = (rows) => rows.map((r) => `${r.depth}:${r.node.path}`);

  it("shows what is below expanded folders only, in order, with depths", () => {
    expect(visibleRows(root, new Set())).toHaveLength(2000);
    const open = visibleRows(root, new Set(["f1", "f0/sub", "f0"]));
    expect(paths(open.slice(0, 4))).toEqual(["0:f0", "1:f0/sub", "2:f0/sub/x.excalidraw", "1:f0/d0.excalidraw"]);
    expect(paths(open.slice(13, 15))).toEqual(["0:f1", "1:f1/d0.excalidraw"]);
    expect(open).toHaveLength(2000 + 11 + 1 + 10);
    // A folder expanded inside a collapsed one stays hidden.
    expect(visibleRows(root, new Set(["f0/sub"]))).toHaveLength(2000);
    expect(visibleRows(null, new Set())).toEqual([]);
  });

  it("renders the rows in view and a margin either side", () => {
    const cases = [
      // count, scrollTop, viewHeight, first, last (rows of 20 px, margin 5)
      [1000, 0, 200, 0, 15],
      [1000, 2000, 200, 95, 115],
      [1000, 19800, 200, 985, 1000], // scrolled to the end
      [3, 0, 200, 0, 3], // fewer rows than room
      [1000, -40, 200, 0, 15], // elastic scroll above the top
      [1000, 0, 0, 0, 5], // not laid out yet
      [10, 5000, 200, 10, 10], // the list shrank below the scroll position
    ];
    for (const [count, top, height, first, last] of cases) {
      expect(rowWindow(count, 20, top, height, 5), `${count} rows at ${top}`).toEqual({ first, last });
    }
  });
});

const sample = {
  path: "", name: "", dir: true,
  children: [
    { path: "工作", name: "工作", dir: true, children: [
      { path: "工作/季度计划.excalidraw", name: "季度计划.excalidraw", dir: false },
      { path: "工作/Roadmap.mindmap", name: "Roadmap.mindmap", dir: false },
    ] },
    { path: "Plans", name: "Plans", dir: true, children: [
      { path: "Plans/a.excalidraw", name: "a.excalidraw", dir: false },
    ] },
    { path: "notes.excalidraw", name: "notes.excalidraw", dir: false },
  ],
};

const names = (tree) => {
  const out = [];
  const walk = (n) => (n.children || []).forEach((c) => (out.push(c.path), walk(c)));
  if (tree) walk(tree);
  return out;
};

describe("filter box", () => {
  it("narrows by name, case-insensitive, Chinese included, keeping the folders above", () => {
    const cases = [
      ["计划", ["工作", "工作/季度计划.excalidraw"], ["工作"]],
      ["ROADMAP", ["工作", "工作/Roadmap.mindmap"], ["工作"]],
      ["ｒｏａｄ", ["工作", "工作/Roadmap.mindmap"], ["工作"]], // full-width letters
      ["plan", ["Plans", "Plans/a.excalidraw"], []], // a matching folder keeps what it holds
      ["excalidraw", ["工作", "工作/季度计划.excalidraw", "Plans", "Plans/a.excalidraw", "notes.excalidraw"], ["工作", "Plans"]],
    ];
    for (const [query, shown, open] of cases) {
      const got = filterTree(sample, query);
      expect(names(got.tree), query).toEqual(shown);
      expect(got.open.sort(), query).toEqual(open.sort());
    }
  });

  it("an empty query shows everything; no match shows nothing", () => {
    expect(filterTree(sample, "  ").tree).toBe(sample);
    expect(filterTree(sample, "zzz").tree).toBe(null);
  });
});

describe("keyboard navigation", () => {
  const expanded = new Set(["工作"]);
  const rows = visibleRows(sample, expanded);

  it("rows follow what is open", () => {
    expect(rows.map((r) => `${r.depth}:${r.node.path}`)).toEqual([
      "0:工作", "1:工作/季度计划.excalidraw", "1:工作/Roadmap.mindmap", "0:Plans", "0:notes.excalidraw",
    ]);
  });

  it("arrows move, open and close", () => {
    const cases = [
      ["", "ArrowDown", { select: "工作" }],
      ["工作", "ArrowDown", { select: "工作/季度计划.excalidraw" }],
      ["notes.excalidraw", "ArrowDown", { select: "notes.excalidraw" }],
      ["工作", "ArrowUp", { select: "工作" }],
      ["Plans", "ArrowUp", { select: "工作/Roadmap.mindmap" }],
      ["工作/Roadmap.mindmap", "ArrowLeft", { select: "工作" }],
      ["工作", "ArrowLeft", { toggle: "工作" }],
      ["Plans", "ArrowRight", { toggle: "Plans" }],
      ["工作", "ArrowRight", { select: "工作/季度计划.excalidraw" }],
      ["notes.excalidraw", "ArrowRight", {}],
      ["Plans", "Home", { select: "工作" }],
      ["工作", "End", { select: "notes.excalidraw" }],
    ];
    for (const [from, key, want] of cases) expect(navigate(rows, from, key, expanded), `${from} ${key}`).toEqual(want);
  });
});
