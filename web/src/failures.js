// What a native failure means for the person using the notebook. The native
// answers carry only a message: a Chinese prefix naming the step, then the
// cause it wraps (often the transport's own English text). The known kinds
// are told apart by the stable parts of those messages, all in this one
// table; anything else is shown as the native side said it.

import { T } from "./texts.js";

// What the native side says when it refuses an operation because the open
// remote vault works from this computer's copy.
export const WHILE_OFFLINE_MARKER = "离线时无法";

// Checked in order: the first kind whose marker appears wins, so the more
// precise causes come before "cannot reach the server". A refusal while
// offline may name the last failed connection, so it comes before that too.
const KINDS = [
  ["nameTaken", ["a file with that name already exists", "存在同名文件", "已存在同名"]],
  ["changed", ["the file changed on disk", "检测到外部修改", "文件已在别处被修改"]],
  ["login", ["authentication or permission denied", "认证失败"]],
  ["full", ["响应代码: 507", "HTTP 507", "No space left on device", "Disk quota exceeded"]],
  ["whileOffline", [WHILE_OFFLINE_MARKER]],
  ["offline", ["请求失败: ", "无法连接群晖 WebDAV 服务", "deadline exceeded"]],
];

// The kind of a native message ("nameTaken" | "changed" | "login" | "full" |
// "whileOffline" | "offline"), or "" when it is none of the known ones.
export function failureKind(message) {
  const text = typeof message === "string" ? message : "";
  for (const [kind, markers] of KINDS) {
    if (markers.some((m) => text.includes(m))) return kind;
  }
  return "";
}

// How a native message is shown: a plain sentence, and the native text as
// the detail (empty when the sentence is the native text itself).
export function explain(message) {
  const text = typeof message === "string" ? message : String(message ?? "");
  const kind = failureKind(text);
  if (!kind) return { kind, text, detail: "" };
  return { kind, text: T.failure[kind], detail: text };
}
