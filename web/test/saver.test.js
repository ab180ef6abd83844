import { describe, expect, it } from "vitest";
import { RETRY_DELAYS_MS, flushAll, flushForLeaving } from "../src/saver.js";
import { T } from "../src/texts.js";
import { fakeVault, open } from "./fakes.js";

// A document whose file was changed elsewhere after it was opened, with an
// edit whose save came back stale.
async function openStale() {
  const vault = fakeVault({ "a.excalidraw": "v1" });
  const { saver, timers } = open(vault);
  vault.store.set("a.excalidraw", "theirs");
  saver.update("mine");
  await timers.runAll();
  return { vault, saver, timers };
}

describe("DocSaver", () => {
  it("autosaves after editing and carries the new fingerprint to the next save", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    saver.update("v2");
    expect(saver.state).toBe("dirty");
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("v2");
    saver.update("v3");
    await timers.runAll();
    expect(vault.store.get("a.excalidraw")).toBe("v3");
    expect(vault.calls.map((c) => c[3])).toEqual(["fp:v1", "fp:v2"]);
  });

  it("edits made while a save runs are saved afterwards, one save at a time", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver } = open(vault);
    saver.update("v2");
    const first = saver.save();
    saver.update("v3");
    const second = saver.save();
    await Promise.all([first, second]);
    expect(vault.store.get("a.excalidraw")).toBe("v3");
    expect(saver.state).toBe("saved");
    expect(vault.calls.every((c) => c[0] === "Save")).toBe(true);
  });

  it("a changed file on disk makes it stale; nothing is overwritten until the user chooses", async () => {
    const { vault, saver, timers } = await openStale();
    expect(saver.state).toBe("stale");
    expect(saver.error).toBe("检测到外部修改，本次未覆盖。");
    saver.update("mine 2");
    await timers.runAll();
    expect(vault.store.get("a.excalidraw")).toBe("theirs");
    expect(await saver.flush()).toBe(false);

    const conflict = await saver.keepMine();
    expect(conflict).toBe("a.excalidraw (冲突)");
    expect(vault.store.get("a.excalidraw")).toBe("mine 2");
    expect(vault.store.get(conflict)).toBe("theirs");
    expect(saver.state).toBe("saved");
  });

  it("reloading the vault's version replaces the editor's content", async () => {
    const { vault, saver, timers } = await openStale();
    expect(await saver.reloadTheirs()).toBe("theirs");
    expect(saver.state).toBe("saved");
    saver.update("after reload");
    await timers.runAll();
    expect(vault.store.get("a.excalidraw")).toBe("after reload");
  });

  it("a failed save keeps the content and retries until it is stored", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    vault.fail = "disk full";
    saver.update("v2");
    await timers.runAll();
    expect(saver.state).toBe("failed");
    expect(saver.error).toBe("disk full");
    expect(saver.pending).toBe(true);
    expect(timers.count).toBe(1); // a retry is scheduled
    vault.fail = null;
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("v2");
  });

  it("flush resolves true only when everything is stored", async () => {
    const vault = fakeVault({ "a.excalidraw": "a1", "b.mindmap": "b1" });
    const a = open(vault, "a.excalidraw").saver;
    const b = open(vault, "b.mindmap").saver;
    a.update("a2");
    b.update("b2");
    expect(await flushAll([a, b])).toBe(true);
    expect(vault.store.get("a.excalidraw")).toBe("a2");
    expect(vault.store.get("b.mindmap")).toBe("b2");

    vault.fail = "offline";
    a.update("a3");
    expect(await flushAll([a, b])).toBe(false);
    expect(a.pending).toBe(true);
  });

  it("a rejected call counts as a failure, not as saved", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    vault.Save = async () => {
      throw new Error("还没有打开资料库");
    };
    const { saver } = open(vault);
    saver.update("v2");
    expect(await saver.flush()).toBe(false);
    expect(saver.state).toBe("failed");
    expect(saver.error).toBe("还没有打开资料库");
  });
});

describe("DocSaver after keeping my version", () => {
  it("later edits save on top of the forced version", async () => {
    const { vault, saver, timers } = await openStale();
    expect(saver.state).toBe("stale");
    saver.update("mine 2"); // drawn while the choice is open
    const kept = saver.keepMine();
    saver.update("mine 3"); // drawn while the forced save runs
    await kept;
    await timers.runAll();
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("mine 3");
    saver.update("mine 4");
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("mine 4");
  });
});

describe("DocSaver with a remote vault whose server is unreachable", () => {
  const UPLOAD = "写入群晖失败: dial tcp 127.0.0.1:5006: connection refused";

  it("retries with growing pauses and says when the kept content went up", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers, uploaded } = open(vault);
    vault.fail = UPLOAD;
    saver.update("v2");
    const seen = [];
    for (let i = 0; i < RETRY_DELAYS_MS.length + 1; i++) {
      await timers.runAll();
      expect(saver.keptLocally).toBe(true);
      seen.push(...timers.delays);
    }
    expect(seen).toEqual([...RETRY_DELAYS_MS, RETRY_DELAYS_MS.at(-1)]);
    expect(uploaded).toEqual([]);
    vault.fail = null;
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("v2");
    expect(uploaded).toEqual(["a.excalidraw"]);
  });

  it("content kept only by a failed upload lets the notebook leave; anything else holds it", async () => {
    const cases = [
      // [what the vault answers, edit after the failure, outcome]
      [UPLOAD, false, "keptLocally"],
      ["覆盖保存失败: 503 Service Unavailable", false, "keptLocally"],
      ["离线时无法进行此操作", false, "keptLocally"], // the vault works offline
      [UPLOAD, true, "keptLocally"], // the new content failed the same way
      ["the drawing is not valid JSON", false, "unsaved"],
      [null, false, "saved"],
    ];
    for (const [fail, editAgain, want] of cases) {
      const vault = fakeVault({ "a.excalidraw": "v1", "b.excalidraw": "b1" });
      const { saver } = open(vault);
      const other = open(vault, "b.excalidraw").saver;
      vault.fail = fail;
      saver.update("v2");
      await saver.flush();
      if (editAgain) saver.update("v3");
      const before = vault.calls.length;
      expect(await flushForLeaving([saver, other]), `${fail} ${editAgain}`).toBe(want);
      if (want === "keptLocally" && !editAgain) expect(vault.calls.length, "kept content is not sent again").toBe(before);
    }
  });

  it("leaving never waits for the server when what is left is kept locally", async () => {
    const cases = [
      // [name, how the document got where it is]
      ["a retry of the kept content is running", async (vault, saver, timers) => {
        vault.fail = UPLOAD;
        saver.update("v2");
        await saver.flush();
        vault.Save = () => new Promise(() => {}); // the server never answers
        timers.runAll();
        await new Promise((r) => setTimeout(r, 0));
        expect(saver.state).toBe("saving");
      }],
      ["the user is asked about the server's version; keeping mine failed to upload", async (vault, saver, timers) => {
        vault.store.set("a.excalidraw", "theirs");
        saver.update("mine");
        await timers.runAll();
        vault.ForceSave = async () => ({ fingerprint: "", conflict: "", state: "failed", error: "覆盖保存失败: PUT 请求失败: Couldn't connect to server" });
        await saver.keepMine();
        expect(saver.state).toBe("stale");
      }],
      ["a kept draft, then the server's version changed", async (vault, saver) => {
        vault.fail = UPLOAD;
        saver.update("v2");
        await saver.flush();
        vault.fail = null;
        vault.store.set("a.excalidraw", "theirs");
        await saver.flush();
        expect(saver.state).toBe("stale");
      }],
    ];
    for (const [name, setup] of cases) {
      const vault = fakeVault({ "a.excalidraw": "v1" });
      const { saver, timers } = open(vault);
      await setup(vault, saver, timers);
      const before = vault.calls.length;
      expect(saver.keptLocally, name).toBe(true);
      expect(await flushForLeaving([saver]), name).toBe("keptLocally");
      expect(vault.calls.length, `${name}: nothing sent`).toBe(before);
    }
  });

  it("a choice about unsaved edits that are nowhere but here still holds the notebook", async () => {
    const { saver } = await openStale();
    expect(saver.keptLocally).toBe(false);
    expect(await flushForLeaving([saver])).toBe("unsaved");
  });

  it("a failed upload of an older version does not count for newer content", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver } = open(vault);
    vault.fail = UPLOAD;
    saver.update("v2");
    await saver.flush();
    saver.update("v3"); // not tried yet
    expect(saver.keptLocally).toBe(false);
  });
});

describe("DocSaver when an offline vault is back online", () => {
  const OFFLINE = "离线时无法进行此操作";
  const saves = (vault) => vault.calls.filter((c) => c[0] === "Save").length;

  it("takes the vault's version of what it kept, and saves anything else at once", async () => {
    const cases = [
      // [name, set-up after the offline save of v2, state, fingerprint, what the vault holds, saves sent]
      ["the native side uploaded the kept content", (vault) => vault.store.set("a.excalidraw", "v2"),
        "saved", "fp:v2", "v2", 0],
      ["edited since: the edit saves on top of the uploaded content", (vault, saver) => {
        vault.store.set("a.excalidraw", "v2");
        saver.update("v3");
      }, "saved", "fp:v3", "v3", 1],
      ["nothing uploaded yet: the failed save is tried at once", () => {},
        "saved", "fp:v2", "v2", 1],
      ["the vault cannot be read: the save is tried", (vault) => {
        vault.store.set("a.excalidraw", "v2");
        vault.Read = async () => { throw new Error("GET 请求失败: timeout"); };
      }, "stale", "fp:v1", "v2", 1],
    ];
    for (const [name, setup, state, fingerprint, holds, sent] of cases) {
      const vault = fakeVault({ "a.excalidraw": "v1" });
      const { saver, uploaded } = open(vault);
      vault.fail = OFFLINE;
      saver.update("v2");
      await saver.flush();
      expect(saver.keptLocally, name).toBe(true);
      vault.fail = null;
      setup(vault, saver);
      const before = saves(vault);
      await saver.reconnected();
      await saver.flush();
      expect(saver.state, name).toBe(state);
      expect(saver.fingerprint, name).toBe(fingerprint);
      expect(vault.store.get("a.excalidraw"), name).toBe(holds);
      expect(saves(vault) - before, name).toBe(sent);
      if (state === "saved") expect(uploaded, name).toEqual(["a.excalidraw"]);
    }
  });

  it("leaves a document alone that has nothing waiting, or a choice the user is making", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver } = open(vault);
    await saver.reconnected();
    const stale = await openStale();
    const before = stale.vault.calls.length;
    await stale.saver.reconnected();
    expect(vault.calls).toEqual([]);
    expect(stale.vault.calls.length).toBe(before);
    expect(stale.saver.state).toBe("stale");
  });
});

// A promise the test settles when it wants.
function gate() {
  let open;
  const promise = new Promise((resolve) => (open = resolve));
  return { promise, open };
}

const reads = (vault) => vault.calls.filter((c) => c[0] === "Read").length;

describe("DocSaver and changes made elsewhere", () => {
  it("follows the document's state", async () => {
    const cases = [
      // [name, set-up, result, state, content, reads]
      ["nothing unsaved: takes theirs", async () => {}, "theirs", "saved", "theirs", 1],
      ["edits waiting: asks", async (saver) => saver.update("mine"), null, "stale", "mine", 0],
      ["save failed: asks", async (saver, vault) => {
        vault.fail = "disk full";
        saver.update("mine");
        await saver.flush();
        vault.fail = null;
      }, null, "stale", "mine", 0],
    ];
    for (const [name, setup, result, state, content, readCount] of cases) {
      const vault = fakeVault({ "a.excalidraw": "v1" });
      const { saver, timers } = open(vault);
      await setup(saver, vault);
      vault.store.set("a.excalidraw", "theirs");
      expect(await saver.changedElsewhere("fp:theirs"), name).toBe(result);
      expect(saver.state, name).toBe(state);
      expect(saver.content, name).toBe(content);
      expect(reads(vault), name).toBe(readCount);
      if (state === "stale") expect(saver.error, name).toBe(T.changedElsewhere);
      await timers.runAll();
      expect(vault.store.get("a.excalidraw"), `${name}: nothing overwritten`).toBe("theirs");
    }
  });

  it("after taking theirs, the next save builds on their version", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    vault.store.set("a.excalidraw", "theirs");
    await saver.changedElsewhere("fp:theirs");
    saver.update("theirs + mine");
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("theirs + mine");
  });

  it("the notice of our own save, arriving before the save's answer, changes nothing", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const answer = gate();
    const save = vault.Save.bind(vault);
    vault.Save = async (...args) => {
      const res = await save(...args); // written to disk ...
      await answer.promise; // ... but the answer is still on its way
      return res;
    };
    const { saver } = open(vault);
    const states = [];
    saver.onChange = (s) => states.push(s.state);
    saver.update("v2");
    const saving = saver.save();
    await new Promise((r) => setTimeout(r, 0));
    const notice = saver.changedElsewhere("fp:v2");
    answer.open();
    await saving;
    expect(await notice).toBe(null);
    expect(states).toEqual(["dirty", "saving", "saved"]);
    expect(reads(vault)).toBe(0);
  });

  it("a late notice of an earlier save of ours does not reload", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    saver.update("v2");
    await timers.runAll();
    saver.update("v3");
    await timers.runAll();
    expect(await saver.changedElsewhere("fp:v2")).toBe(null);
    expect(saver.state).toBe("saved");
    expect(saver.content).toBe("v3");
  });

  it("edits made while their version is read are not replaced", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const read = vault.Read.bind(vault);
    const answer = gate();
    vault.Read = async (path) => {
      const res = await read(path);
      await answer.promise;
      return res;
    };
    const { saver } = open(vault);
    vault.store.set("a.excalidraw", "theirs");
    const notice = saver.changedElsewhere("fp:theirs");
    await new Promise((r) => setTimeout(r, 0));
    saver.update("mine");
    answer.open();
    expect(await notice).toBe(null);
    expect(saver.state).toBe("stale");
    expect(saver.content).toBe("mine");
    expect(vault.store.get("a.excalidraw")).toBe("theirs");
  });
});

describe("DocSaver restoring an earlier version", () => {
  // The vault keeps the replaced version and stores the chosen one.
  const restoreTo = (vault, path, content) => async () => {
    vault.calls.push(["Restore", path]);
    vault.store.set(path, content);
    return `fp:${content}`;
  };

  it("stores pending edits first, then shows the restored version with its fingerprint", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    saver.update("v2");
    expect(await saver.restoreVersion(restoreTo(vault, "a.excalidraw", "old"))).toBe("old");
    expect(vault.calls.map((c) => c[0])).toEqual(["Save", "Restore", "Read"]);
    expect(vault.calls[0][2]).toBe("v2");
    expect(saver.state).toBe("saved");
    expect(saver.content).toBe("old");
    saver.update("old + more");
    await timers.runAll();
    expect(saver.state).toBe("saved");
    expect(vault.store.get("a.excalidraw")).toBe("old + more");
  });

  it("does not restore over edits that could not be stored", async () => {
    const { vault, saver } = await openStale();
    await expect(saver.restoreVersion(restoreTo(vault, "a.excalidraw", "old"))).rejects.toThrow(T.restoreBlocked);
    expect(vault.calls.some((c) => c[0] === "Restore")).toBe(false);
    expect(vault.store.get("a.excalidraw")).toBe("theirs");
    expect(saver.content).toBe("mine");
  });
});

describe("DocSaver for the page", () => {
  it("tells its subscribers of every change, with a snapshot that stays the same object until then", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    const seen = [];
    const stop = saver.subscribe(() => seen.push(saver.getSnapshot()));
    const first = saver.getSnapshot();
    expect(saver.getSnapshot()).toBe(first);
    expect(first).toMatchObject({ state: "saved", fingerprint: "fp:v1", pending: false });

    saver.update("v2");
    await timers.runAll();
    expect(seen.map((s) => s.state)).toEqual(["dirty", "saving", "saved"]);
    expect(seen.at(-1)).toMatchObject({ fingerprint: "fp:v2", pending: false });
    expect(saver.getSnapshot()).toBe(seen.at(-1));
    expect(Object.isFrozen(saver.getSnapshot())).toBe(true);

    stop();
    saver.update("v3");
    expect(seen).toHaveLength(3);
  });

  it("the snapshot says what shows: content kept on this computer, the choice, the path after a move", async () => {
    const vault = fakeVault({ "a.excalidraw": "v1" });
    const { saver, timers } = open(vault);
    let calls = 0;
    saver.subscribe(() => calls++);
    vault.fail = "写入群晖失败: connection refused";
    saver.update("v2");
    await timers.runAll();
    expect(saver.getSnapshot()).toMatchObject({ state: "failed", keptLocally: true, pending: true });

    vault.store.set("a.excalidraw", "theirs");
    vault.fail = null;
    await timers.runAll();
    expect(saver.getSnapshot()).toMatchObject({ state: "stale", keptLocally: true });
    // An edit while the user chooses is not the kept content any more.
    saver.update("v3");
    expect(saver.getSnapshot()).toMatchObject({ state: "stale", keptLocally: false });

    const before = calls;
    saver.moved("notes/a.excalidraw");
    expect(calls).toBe(before + 1);
    expect(saver.getSnapshot().path).toBe("notes/a.excalidraw");
  });
});
