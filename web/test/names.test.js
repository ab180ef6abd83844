import { describe, expect, it } from "vitest";
import { nameParts } from "../src/names.js";
import { trashedEntry } from "../src/trashundo.js";
import { vaultNames } from "../src/vaultname.js";

describe("how items and vaults are named", () => {
  it("a copy's marker stays in view; plain names are all head", () => {
    const cases = [
      ["plan (冲突副本 2024-05-01-120000).excalidraw", "plan", " (冲突副本 2024-05-01-120000).excalidraw"],
      ["a long plan (冲突副本 2024-05-01-120000) 2.excalidraw", "a long plan", " (冲突副本 2024-05-01-120000) 2.excalidraw"],
      ["map (未提交恢复副本 2024-05-01-120000).mindmap", "map", " (未提交恢复副本 2024-05-01-120000).mindmap"],
      ["notes (draft).excalidraw", "notes (draft).excalidraw", ""],
      ["folder (冲突副本 2024-05-01-120000)", "folder", " (冲突副本 2024-05-01-120000)"],
    ];
    for (const [name, head, tail] of cases) expect(nameParts(name), name).toEqual({ head, tail });
  });

  it("a vault is named by its folder, a remote one with its server", () => {
    const cases = [
      [{ vault: "/home/a/Vaults/我的画作" }, { name: "我的画作", server: "" }],
      [{ vault: "webdav://127.0.0.1:18080/team/TeamVault", isRemote: true }, { name: "TeamVault", server: "127.0.0.1:18080" }],
      [{ vault: "webdav://nas.local:5006/dav/plans/", isRemote: true }, { name: "plans", server: "nas.local:5006" }],
      [{ vault: "webdav://nas.local", isRemote: true }, { name: "/", server: "nas.local" }],
    ];
    for (const [state, want] of cases) expect(vaultNames(state), state.vault).toEqual({ ...want, full: state.vault });
  });

  it("undo takes the newest trash entry of the path", () => {
    const items = [
      { id: "1", originalPath: "a.excalidraw", deletedAt: "2024-05-01T10:00:00Z" },
      { id: "2", originalPath: "a.excalidraw", deletedAt: "2024-05-01T11:00:00Z" },
      { id: "3", originalPath: "b.excalidraw", deletedAt: "2024-05-01T12:00:00Z" },
    ];
    expect(trashedEntry(items, "a.excalidraw").id).toBe("2");
    expect(trashedEntry(items, "c.excalidraw")).toBe(null);
  });
});
