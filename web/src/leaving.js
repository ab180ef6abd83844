// Whether the notebook may go (the window closes, another vault opens).

import { flushForLeaving } from "./saver.js";

// Gives leave(anywayLabel): saves everything first, and resolves true when
// all is stored, or when what is left is kept on this computer after failed
// uploads and ask(paths, anywayLabel) says the user agrees to leave it there
// until the next opening. Asked again only when something else is left.
// commit() hands the editor's latest content to its saver; before() stores
// what else waits (the library); wait() lets input still being handled
// reach the editor first.
export function leaveCheck({ documents, commit, before, ask, wait = () => new Promise((r) => setTimeout(r, 50)) }) {
  let agreed = "";
  return async (anywayLabel) => {
    await wait();
    commit();
    await before();
    const all = documents.all();
    const outcome = await flushForLeaving(all);
    if (outcome !== "keptLocally") return outcome === "saved";
    const kept = all.filter((s) => s.keptLocally).map((s) => s.path);
    const key = kept.join("\n");
    if (agreed === key) return true;
    const yes = await ask(kept, anywayLabel);
    if (yes) agreed = key;
    return yes;
  };
}
