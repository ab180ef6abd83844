import { describe, expect, it } from "vitest";
import { OpenDocuments } from "../src/documents.js";
import { fakeVault, open } from "./fakes.js";

// Documents open on a vault holding files, each with a saver.
function openAll(files) {
  const vault = fakeVault(files);
  const documents = new OpenDocuments();
  const savers = {};
  for (const path of Object.keys(files)) {
    savers[path] = open(vault, path).saver;
    documents.add(savers[path]);
  }
  let notices = 0;
  documents.subscribe(() => notices++);
  return { vault, documents, savers, notices: () => notices };
}

describe("OpenDocuments", () => {
  it("gives its sorted paths as one array until a document comes, goes or moves", () => {
    const { documents, vault, notices } = openAll({ "b.excalidraw": "b1", "a.smm": "a1" });
    const paths = documents.getSnapshot();
    expect(paths).toEqual(["a.smm", "b.excalidraw"]);
    expect(documents.getSnapshot()).toBe(paths);
    documents.add(open(fakeVault({ "c.excalidraw": "c" }), "c.excalidraw").saver);
    expect(notices()).toBe(1);
    expect(documents.getSnapshot()).toEqual(["a.smm", "b.excalidraw", "c.excalidraw"]);
    expect(documents.get("missing")).toBe(null);
    expect(vault.calls).toEqual([]);
  });

  it("a document that is left is forgotten once stored, and kept while its save fails", async () => {
    const { documents, savers, vault, notices } = openAll({ "a.excalidraw": "a1", "b.excalidraw": "b1" });
    savers["a.excalidraw"].update("a2");
    expect(await documents.settle("a.excalidraw")).toBe(true);
    expect(vault.store.get("a.excalidraw")).toBe("a2");
    expect(documents.get("a.excalidraw")).toBe(null);
    expect(savers["a.excalidraw"].closed).toBe(true);
    expect(notices()).toBe(1);

    vault.fail = "disk full";
    savers["b.excalidraw"].update("b2");
    expect(await documents.settle("b.excalidraw")).toBe(false);
    expect(documents.get("b.excalidraw")).toBe(savers["b.excalidraw"]);
    expect(savers["b.excalidraw"].closed).toBe(false);
    expect(await documents.settle("nothing-open")).toBe(false);
  });

  it("documents follow a renamed or moved item, its folder's contents with it", () => {
    const { documents, savers } = openAll({ "notes/a.excalidraw": "a", "notes/sub/b.smm": "b", "notes2/c.excalidraw": "c" });
    documents.moved("notes", "ideas");
    expect(documents.getSnapshot()).toEqual(["ideas/a.excalidraw", "ideas/sub/b.smm", "notes2/c.excalidraw"]);
    expect(documents.get("ideas/sub/b.smm")).toBe(savers["notes/sub/b.smm"]);
    expect(savers["notes/sub/b.smm"].path).toBe("ideas/sub/b.smm");
    expect(savers["notes2/c.excalidraw"].path).toBe("notes2/c.excalidraw");
    expect(documents.inside("ideas").map((s) => s.path).sort()).toEqual(["ideas/a.excalidraw", "ideas/sub/b.smm"]);
  });

  it("a trashed folder's stored documents go; one with content not stored yet stays", () => {
    const { documents, savers, notices } = openAll({ "notes/a.excalidraw": "a", "notes/b.smm": "b", "other.smm": "o" });
    savers["notes/b.smm"].update("b2");
    documents.trashed("notes");
    expect(documents.getSnapshot()).toEqual(["notes/b.smm", "other.smm"]);
    expect(savers["notes/a.excalidraw"].closed).toBe(true);
    expect(notices()).toBe(1);
    documents.trashed("gone");
    expect(notices()).toBe(1);
  });
});
