// Stand-ins for the native side and for timers, shared by the tests.

import { DocSaver } from "../src/saver.js";

// A vault in memory that answers like the native side: Save refuses a stale
// fingerprint, ForceSave keeps the other version as a conflict copy.
export function fakeVault(files = {}) {
  const store = new Map(Object.entries(files));
  const fp = (text) => `fp:${text}`;
  const calls = [];
  return {
    store,
    calls,
    fail: null,
    async Save(path, content, expected) {
      calls.push(["Save", path, content, expected]);
      if (this.fail) return { fingerprint: "", conflict: "", state: "failed", error: this.fail };
      const cur = store.get(path);
      if (cur === undefined ? expected !== "" : fp(cur) !== expected) {
        const error = cur !== undefined && expected === "" ? "存在同名文件，本次未覆盖。" : "检测到外部修改，本次未覆盖。";
        return { fingerprint: "", conflict: "", state: "stale", error };
      }
      store.set(path, content);
      return { fingerprint: fp(content), conflict: "", state: "saved", error: "" };
    },
    async ForceSave(path, content) {
      calls.push(["ForceSave", path, content]);
      const cur = store.get(path);
      let conflict = "";
      if (cur !== undefined && cur !== content) {
        conflict = `${path} (冲突)`;
        store.set(conflict, cur);
      }
      store.set(path, content);
      return { fingerprint: fp(content), conflict, state: "saved", error: "" };
    },
    async Read(path) {
      calls.push(["Read", path]);
      const data = store.get(path);
      return { path, rel: path, data, fingerprint: fp(data) };
    },
  };
}

// Timers run only when the test says so.
export function manualTimers() {
  const pending = new Map();
  let next = 1;
  return {
    set(fn, ms) {
      pending.set(next, { fn, ms });
      return next++;
    },
    clear(id) {
      pending.delete(id);
    },
    async runAll() {
      const fns = [...pending.values()];
      pending.clear();
      for (const { fn } of fns) fn();
      await new Promise((r) => setTimeout(r, 0));
    },
    get count() {
      return pending.size;
    },
    get delays() {
      return [...pending.values()].map((p) => p.ms);
    },
  };
}

// A saver for the document at path as the vault holds it now.
// uploaded: the paths whose content kept on this computer went up.
export function open(vault, path = "a.excalidraw", timers = manualTimers()) {
  const content = vault.store.get(path);
  const uploaded = [];
  const saver = new DocSaver({
    app: vault, path, fingerprint: `fp:${content}`, content, timers,
    onUploaded: (s) => uploaded.push(s.path),
  });
  return { saver, timers, uploaded };
}
