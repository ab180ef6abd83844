import { describe, expect, it } from "vitest";
import { OpenDocuments } from "../src/documents.js";
import { leaveCheck } from "../src/leaving.js";
import { fakeVault, open } from "./fakes.js";

const UPLOAD = "写入群晖失败: connection refused";

// The notebook with documents open on a vault; asked records every question.
function notebook(files, answer = true) {
  const vault = fakeVault(files);
  const documents = new OpenDocuments();
  const savers = Object.keys(files).map((path) => open(vault, path).saver);
  savers.forEach((s) => documents.add(s));
  const asked = [];
  const steps = [];
  const editor = { strokes: null }; // what the open editor has not handed over yet
  const leave = leaveCheck({
    documents,
    commit: () => {
      steps.push("commit");
      if (editor.strokes) savers[0].update(editor.strokes);
    },
    before: async () => steps.push("library"),
    ask: async (paths, label) => {
      asked.push([paths, label]);
      return answer;
    },
    wait: async () => steps.push("wait"),
  });
  return { vault, savers, leave, asked, steps, editor };
}

describe("leaving the notebook", () => {
  it("stores the editor's latest content and the library first, then everything else", async () => {
    const { vault, savers, leave, steps, editor } = notebook({ "a.excalidraw": "a1", "b.smm": "b1" });
    savers[1].update("b2");
    editor.strokes = "a2";
    expect(await leave("close")).toBe(true);
    expect(steps).toEqual(["wait", "commit", "library"]);
    expect(vault.store.get("a.excalidraw")).toBe("a2");
    expect(vault.store.get("b.smm")).toBe("b2");
  });

  it("a save that failed here holds it, without a question", async () => {
    const { vault, savers, leave, asked } = notebook({ "a.excalidraw": "a1" });
    vault.fail = "the drawing is not valid JSON";
    savers[0].update("a2");
    expect(await leave("close")).toBe(false);
    expect(asked).toEqual([]);
  });

  it("content kept on this computer goes only when the user agrees, asked again only for something new", async () => {
    const cases = [
      // [answer, second document also kept before the second try, asked, may leave each time]
      [true, false, 1, [true, true]],
      [true, true, 2, [true, true]],
      [false, false, 2, [false, false]],
    ];
    for (const [answer, more, timesAsked, want] of cases) {
      const { vault, savers, leave, asked } = notebook({ "a.excalidraw": "a1", "b.excalidraw": "b1" }, answer);
      const name = `answer ${answer}, more ${more}`;
      vault.fail = UPLOAD;
      savers[0].update("a2");
      const got = [await leave("close anyway")];
      if (more) savers[1].update("b2");
      got.push(await leave("switch anyway"));
      expect(got, name).toEqual(want);
      expect(asked, name).toHaveLength(timesAsked);
      expect(asked[0], name).toEqual([["a.excalidraw"], "close anyway"]);
      if (more) expect(asked[1], name).toEqual([["a.excalidraw", "b.excalidraw"], "switch anyway"]);
    }
  });
});
