import { describe, expect, it } from "vitest";
import {
  browserEntries,
  crumbs,
  emptyForm,
  initialRemote,
  isUploadFailure,
  remoteReducer,
  sendsPasswordInClear,
  settingsOf,
  upPath,
  validateForm,
  vaultNameProblem,
} from "../src/remote.js";

describe("remote connection form", () => {
  it("warns of plain http only off this computer", () => {
    const cases = [
      ["http://192.168.1.5:5005", true],
      ["  HTTP://nas.local/dav ", true],
      ["http://[fe80::1]:5005/", true],
      ["http://127.example.com/", true],
      ["http://localhost.evil.example/", true],
      ["http://[::ffff:127.0.0.1]/", true],
      ["https://192.168.1.5:5006", false],
      ["http://localhost:8080/", false],
      ["http://LocalHost/", false],
      ["http://127.0.0.1:8080/", false],
      ["http://127.8.9.10/", false],
      ["http://127.1/", false],
      ["http://[::1]:8080/", false],
      ["http://[0:0:0:0:0:0:0:1]/", false],
      ["", false],
      ["nas.local:5005", false],
      ["ftp://nas.local/", false],
    ];
    for (const [endpoint, warn] of cases) {
      expect(sendsPasswordInClear(endpoint), endpoint).toBe(warn);
    }
  });

  it("checks the address and the user", () => {
    const cases = [
      [{ endpoint: "" }, ["endpoint"]],
      [{ endpoint: "   " }, ["endpoint"]],
      [{ endpoint: "nas.local:5006" }, ["endpoint"]],
      [{ endpoint: "ftp://nas.local/" }, ["endpoint"]],
      [{ endpoint: "https://" }, ["endpoint"]],
      [{ endpoint: " https://nas.local:5006/ " }, []],
      [{ endpoint: "http://192.168.1.5:5005" }, []],
      [{ endpoint: "https://nas.local", password: "x" }, ["user"]],
      [{ endpoint: "https://nas.local", user: "me", password: "x" }, []],
    ];
    for (const [fields, bad] of cases) {
      expect(Object.keys(validateForm({ ...emptyForm(), ...fields })).sort(), JSON.stringify(fields)).toEqual(bad);
    }
  });

  it("sends the settings as the native calls take them, the password untouched", () => {
    const form = { endpoint: " https://nas:5006/ ", user: " me ", password: " p w ", path: "/a", insecureSkipVerify: true };
    expect(settingsOf(form)).toEqual({
      endpoint: "https://nas:5006/", user: "me", password: " p w ", path: "/a", insecureSkipVerify: true,
    });
    expect(settingsOf(emptyForm(), "").path).toBe("/");
    expect(settingsOf(form, "/b/c").path).toBe("/b/c");
  });

  it("names for a new vault", () => {
    for (const [name, ok] of [["Team", true], ["  团队画作 ", true], ["", false], ["  ", false], ["a/b", false], ["a\\b", false], ["..", false]]) {
      expect(vaultNameProblem(name) === "", name).toBe(ok);
    }
  });

  it("tells upload failures from other save failures", () => {
    expect(isUploadFailure("写入群晖失败: connection refused")).toBe(true);
    expect(isUploadFailure("覆盖保存失败: 500")).toBe(true);
    expect(isUploadFailure("检测到外部修改，本次未覆盖。")).toBe(false);
    expect(isUploadFailure("failed: 写入群晖失败: x")).toBe(false);
    // Not sent while the vault works offline: kept as a draft all the same.
    expect(isUploadFailure("离线时无法进行此操作")).toBe(true);
    expect(isUploadFailure("写入群晖失败: 离线时无法进行此操作")).toBe(true);
    expect(isUploadFailure(undefined)).toBe(false);
  });
});

describe("remote set-up states", () => {
  it("one call at a time; a failure keeps the form and shows the text", () => {
    let s = remoteReducer(initialRemote(), { type: "edit", fields: { endpoint: "https://nas/", password: "secret" } });
    s = remoteReducer(s, { type: "start", op: "test" });
    expect(s.busy).toBe("test");
    expect(remoteReducer(s, { type: "start", op: "create" })).toBe(s);
    s = remoteReducer(s, { type: "failed", text: "401 Unauthorized" });
    expect(s.busy).toBe("");
    expect(s.message).toEqual({ kind: "error", text: "401 Unauthorized" });
    expect(s.form.endpoint).toBe("https://nas/");
    expect(s.form.password).toBe("secret");
    s = remoteReducer(remoteReducer(s, { type: "start", op: "test" }), { type: "tested" });
    expect(s.message.kind).toBe("ok");
  });

  it("a listing moves the path; new connection settings drop the folder shown", () => {
    const listing = { currentPath: "/photos", parentPath: "/", isVault: false, entries: [] };
    let s = remoteReducer(remoteReducer(initialRemote(), { type: "start", op: "list" }), { type: "listed", listing });
    expect(s.form.path).toBe("/photos");
    expect(s.listing).toBe(listing);
    expect(remoteReducer(s, { type: "edit", fields: { path: "/x" } }).listing).toBe(listing);
    expect(remoteReducer(s, { type: "edit", fields: { insecureSkipVerify: false } }).listing).toBe(listing);
    expect(remoteReducer(s, { type: "edit", fields: { password: "other" } }).listing).toBe(null);
    expect(remoteReducer(s, { type: "settings" }).listing).toBe(null);
  });

  it("stored settings fill the whole form, never under a running call", () => {
    const stored = { endpoint: "http://nas:5005/", user: "me", password: "pw", path: "/Team" };
    let s = remoteReducer(initialRemote(), { type: "edit", fields: { endpoint: "typed", insecureSkipVerify: true } });
    s = remoteReducer(s, { type: "failed", text: "x" });
    const filled = remoteReducer(s, { type: "fill", settings: stored });
    expect(filled.form).toEqual({ ...stored, insecureSkipVerify: false });
    expect(filled.message).toBe(null);
    const running = remoteReducer(s, { type: "start", op: "list" });
    expect(remoteReducer(running, { type: "fill", settings: stored })).toBe(running);
  });
});

describe("folder browser", () => {
  it("goes up until the root", () => {
    expect(upPath({ currentPath: "/photos/2024", parentPath: "/photos" })).toBe("/photos");
    expect(upPath({ currentPath: "/photos", parentPath: "/" })).toBe("/");
    expect(upPath({ currentPath: "/", parentPath: "" })).toBe(null);
    expect(upPath(null)).toBe(null);
  });

  it("lists folders first, keeping the server's order inside each group", () => {
    const listing = {
      entries: [
        { name: "Plan.EXCALIDRAW", isDir: false },
        { name: "docs", isDir: true },
        { name: "team", isDir: true },
      ],
    };
    expect(browserEntries(listing).map((e) => e.name)).toEqual(["docs", "team", "Plan.EXCALIDRAW"]);
    expect(browserEntries(null)).toEqual([]);
  });

  it("path bar steps", () => {
    expect(crumbs("/")).toEqual([{ name: "/", path: "/" }]);
    expect(crumbs("/a/b c")).toEqual([
      { name: "/", path: "/" },
      { name: "a", path: "/a" },
      { name: "b c", path: "/a/b c" },
    ]);
  });
});
