import { describe, expect, it } from "vitest";
import { NO_HISTORY, formatSize, historyMessage, historyReducer, initialHistory } from "../src/history.js";
import { T } from "../src/texts.js";

const run = (actions) => actions.reduce(historyReducer, initialHistory());
const v1 = { id: "1", time: "2026-12-16T10:00:00Z", size: 120 };
const v2 = { id: "2", time: "2026-12-16T11:00:00Z", size: 130 };

describe("history panel state", () => {
  it("drops an answer for a listing that was overtaken", () => {
    const state = run([
      { type: "load", path: "a.excalidraw", seq: 1 },
      { type: "load", path: "b.excalidraw", seq: 2 },
      { type: "listed", seq: 2, items: [v2] },
      { type: "listed", seq: 1, items: [v1] }, // a's slow answer
      { type: "failed", seq: 1, text: "读取失败" },
    ]);
    expect(state.path).toBe("b.excalidraw");
    expect(state.items).toEqual([v2]);
    expect(historyMessage(state)).toBe("");
  });

  it("keeps the list of the same file while it is read again, not another file's", () => {
    const listed = [{ type: "load", path: "a.excalidraw", seq: 1 }, { type: "listed", seq: 1, items: [v1] }];
    const again = run([...listed, { type: "load", path: "a.excalidraw", seq: 2 }]);
    expect(again.items).toEqual([v1]);
    expect(again.loading).toBe(true);
    const other = run([...listed, { type: "load", path: "b.excalidraw", seq: 2 }]);
    expect(other.items).toBe(null);
  });

  it("says why there is no list", () => {
    const cases = [
      // [answer, message]
      [{ type: "listed", seq: 1, items: [] }, T.historyEmpty],
      [{ type: "listed", seq: 1, items: null }, T.historyEmpty],
      [{ type: "failed", seq: 1, text: NO_HISTORY }, T.historyUnavailable],
      [{ type: "failed", seq: 1, text: "路径不在资料库内" }, "路径不在资料库内"],
      [{ type: "listed", seq: 1, items: [v1] }, ""],
    ];
    for (const [answer, want] of cases) {
      const state = run([{ type: "load", path: "a.excalidraw", seq: 1 }, answer]);
      expect(state.loading).toBe(false);
      expect(historyMessage(state), JSON.stringify(answer)).toBe(want);
    }
  });

  it("a vault without history stays so while the same file is listed again", () => {
    const state = run([
      { type: "load", path: "a.excalidraw", seq: 1 },
      { type: "failed", seq: 1, text: NO_HISTORY },
      { type: "load", path: "a.excalidraw", seq: 2 },
    ]);
    expect(historyMessage(state)).toBe(T.historyUnavailable);
  });
});

describe("formatSize", () => {
  it("shows bytes, KB and MB", () => {
    const cases = [
      [0, "0 B"],
      [1023, "1023 B"],
      [1024, "1.0 KB"],
      [1536, "1.5 KB"],
      [1024 * 1024 - 1, "1.0 MB"],
      [1024 * 1024, "1.0 MB"],
      [5.25 * 1024 * 1024, "5.3 MB"],
      [3 * 1024 ** 3, "3.0 GB"],
      [undefined, "0 B"],
    ];
    for (const [bytes, want] of cases) expect(formatSize(bytes), String(bytes)).toBe(want);
  });
});
