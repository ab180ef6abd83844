import { T } from "../texts.js";
import { saveToastKey } from "./useDocuments.js";

// The choice when the open document's file changed elsewhere while it had
// edits here: keep mine (theirs becomes a conflict copy) or take theirs.
export function useStaleChoice({ docs, toasts, fail, refreshTree }) {
  const { currentSaver } = docs;

  const keepMine = async () => {
    const saver = currentSaver;
    const conflict = await saver.keepMine();
    if (conflict) toasts.show(T.conflictKept(conflict));
    // A choice still open says why in its own dialog.
    if (saver.state !== "saved" && saver.state !== "stale" && saver.error) {
      toasts.fail(saver.error, { key: saveToastKey(saver.path) });
    }
    refreshTree();
  };

  const reloadTheirs = async () => {
    const saver = currentSaver;
    try {
      const content = await saver.reloadTheirs();
      docs.showContent(saver.path, content);
    } catch (err) {
      fail(err);
    }
  };

  return { keepMine, reloadTheirs };
}
