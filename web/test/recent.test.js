import { describe, expect, it } from "vitest";
import { failedOnServer, failureNotice, listedRecent, serverLabel } from "../src/recent.js";

const team = { id: "webdav http://nas:5005 /Team", name: "Team", isRemote: true, server: "http://nas:5005", location: "http://nas:5005/Team" };
const notes = { id: "local /stick/Notes", name: "Notes", isRemote: false, server: "", location: "/stick/Notes" };
const remoteError = "远程资料库连接失败，请检查网络或重新配置连接。";

describe("recent vaults in the chooser", () => {
  it("names a server by host and port", () => {
    for (const [endpoint, label] of [
      ["https://nas.local:5006/dav/", "nas.local:5006"],
      ["http://127.0.0.1:18080", "127.0.0.1:18080"],
      ["not a url", "not a url"],
      ["", ""],
    ]) {
      expect(serverLabel(endpoint), endpoint).toBe(label);
    }
  });

  it("leaves out the vault open now", () => {
    expect(listedRecent([{ ...team, current: true }, notes])).toEqual([notes]);
    expect(listedRecent(undefined)).toEqual([]);
  });

  it("says which stored vault failed and why, keeping the native texts as details", () => {
    const base = { error: remoteError, errorDetail: "检查群晖资料库失败: authentication or permission denied", failedVault: team.id };
    const cases = [
      [{ ...base, errorKind: "network" }, "连不上资料库「Team」所在的服务器 nas:5005。", true],
      [{ ...base, errorKind: "login" }, "服务器 nas:5005 拒绝了资料库「Team」的登录：请在下面检查用户名和密码（本机可能没有保存密码）。", true],
      [{ error: "未找到上次使用的资料库，请确认存储设备已连接或重新选择。", errorKind: "missing", failedVault: notes.id },
        "找不到资料库「Notes」（/stick/Notes）：请确认存储设备已连接。", false],
    ];
    for (const [state, text, onServer] of cases) {
      const notice = failureNotice(state, [team, notes]);
      expect(notice.text).toBe(text);
      expect(notice.detail.startsWith(state.error)).toBe(true);
      expect(failedOnServer(state)).toBe(onServer);
    }
    expect(failureNotice({ ...base, errorKind: "login" }, [team]).detail).toContain("authentication or permission denied");
  });

  it("falls back on the native message when the vault is not in the list", () => {
    expect(failureNotice({ error: remoteError, errorKind: "network", failedVault: "gone" }, [notes])).toEqual({ text: remoteError, detail: "" });
    expect(failureNotice({ error: "" }, [team])).toBe(null);
  });
});
