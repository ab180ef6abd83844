import { describe, expect, it } from "vitest";
import { explain, failureKind } from "../src/failures.js";
import { T } from "../src/texts.js";

describe("native failures in plain words", () => {
  it("tells the known kinds apart by the native message forms", () => {
    const cases = [
      ["写入群晖失败: PUT 请求失败: Failed to connect to 127.0.0.1 port 18080 after 0 ms: Couldn't connect to server", "offline"],
      ["覆盖保存失败: 无法读取服务器上的版本: GET 请求失败: Connection timed out after 10001 milliseconds", "offline"],
      ["写入群晖失败: PROPFIND 请求失败: deadline exceeded", "offline"],
      ["无法连接群晖 WebDAV 服务: Could not resolve host: nas.local", "offline"],
      ["写入群晖失败: authentication or permission denied", "login"],
      ["覆盖保存失败: authentication or permission denied: 服务器要求 Digest 登录，用户名或密码被拒绝", "login"],
      ["群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 401)", "login"],
      ["写入群晖失败: PUT 响应代码: 507", "full"],
      ["覆盖保存失败: 无法保存冲突副本: PUT 响应代码: 507", "full"],
      ["write /v/.a.excalidraw.tmp: No space left on device", "full"],
      ["检测到外部修改，本次未覆盖。", "changed"],
      ["文件已在别处被修改", "changed"],
      ["a file with that name already exists", "nameTaken"],
      ["存在同名文件，本次未覆盖。", "nameTaken"],
      ["群晖上已存在同名目录: /team/plans", "nameTaken"],
      ["离线时无法进行此操作", "whileOffline"],
      ["重命名失败: 离线时无法进行此操作", "whileOffline"],
      ["离线时无法打开：这个文件没有保存在本机", "whileOffline"],
      // A refusal that names the last failed connection is still a refusal.
      ["写入群晖失败: 离线时无法进行此操作 (PROPFIND 请求失败: Couldn't connect to server)", "whileOffline"],
      ["写入群晖失败: PUT 响应代码: 500", ""],
      ["the drawing is not valid JSON", ""],
      [undefined, ""],
    ];
    for (const [message, kind] of cases) expect(failureKind(message), message).toBe(kind);
  });

  it("a known kind reads as a sentence with the native text as detail; others stay as they are", () => {
    const raw = "覆盖保存失败: PUT 请求失败: Couldn't connect to server";
    expect(explain(raw)).toEqual({ kind: "offline", text: T.failure.offline, detail: raw });
    expect(explain("素材库数据格式错误: x")).toEqual({ kind: "", text: "素材库数据格式错误: x", detail: "" });
  });
});
