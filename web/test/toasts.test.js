import { describe, expect, it } from "vitest";
import { MAX_TOASTS, addToast, dismissKeyed, dropErrors } from "../src/toasts.js";

const toast = (id, text, kind = "info", key = "") => ({ id, text, detail: "", kind, key });

describe("toasts", () => {
  it("the same error is shown once while it shows; notes and other errors add up", () => {
    let list = [];
    list = addToast(list, toast(1, "连不上服务器", "error"));
    list = addToast(list, toast(2, "连不上服务器", "error"));
    list = addToast(list, toast(3, "已导入 1 幅画作"));
    list = addToast(list, toast(4, "已导入 1 幅画作"));
    list = addToast(list, toast(5, "空间已满", "error"));
    expect(list.map((t) => t.id)).toEqual([1, 3, 4, 5]);
  });

  it("a keyed toast replaces its earlier one and goes when its problem is over", () => {
    let list = [toast(1, "other", "error")];
    list = addToast(list, toast(2, "上传失败 A", "error", "upload:a"));
    list = addToast(list, toast(3, "上传失败 B", "error", "upload:a"));
    expect(list.map((t) => t.id)).toEqual([1, 3]);
    expect(dismissKeyed(list, "upload:a").map((t) => t.id)).toEqual([1]);
    expect(dropErrors([...list, toast(4, "note")]).map((t) => t.id)).toEqual([4]);
  });

  it("never piles up more than a few", () => {
    let list = [];
    for (let i = 1; i <= MAX_TOASTS + 3; i++) list = addToast(list, toast(i, `n${i}`));
    // The newest stay.
    expect(list.map((t) => t.id)).toEqual(Array.from({ length: MAX_TOASTS }, (_, i) => i + 4));
  });
});
