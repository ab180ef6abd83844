// Notices from the native side about files changed elsewhere (another
// program, a sync tool): what each open document does about one.

import { isInside } from "./tree.js";

// The notice as the page uses it; anything malformed counts as nothing.
export function readNotice(notice) {
  const files = Array.isArray(notice && notice.files) ? notice.files : [];
  return {
    tree: !!(notice && notice.tree),
    files: files
      .filter((f) => f && typeof f.path === "string" && f.path)
      .map((f) => ({ path: f.path, fingerprint: String(f.fingerprint || ""), removed: !!f.removed })),
  };
}

// What an open document does about a new version of its file with this
// fingerprint (a file that is gone is only reported: the document keeps its
// content), decided when no save of its own is running:
//   "ignore"  the change is our own save, or the user is choosing already
//   "reload"  nothing unsaved here: show the vault's new version
//   "stale"   unsaved edits here (or a failed save): the user chooses
// doc: { fingerprint, pending, state } of the document's saver.
export function changeAction(doc, fingerprint) {
  if (fingerprint === doc.fingerprint) return "ignore";
  if (doc.state === "stale") return "ignore";
  return doc.pending || doc.state !== "saved" ? "stale" : "reload";
}

// The sorted paths of the open documents, and whether they differ from the
// set the native side was last told about (null when nothing was sent yet).
export function watchList(paths, last) {
  const list = [...new Set(paths)].sort();
  const changed = last === null || list.length !== last.length || list.some((p, i) => p !== last[i]);
  return { list, changed };
}

// The paths this page is renaming, moving or trashing: their disappearance
// is no news. run(path, op) runs such an operation; covers(path) says
// whether a notice about path comes from one. Notices are handled a moment
// after they come (defer); so is the end of an operation.
export function ownMoves(defer = (fn) => setTimeout(fn, 0)) {
  const paths = new Set();
  return {
    async run(path, op) {
      paths.add(path);
      try {
        return await op();
      } finally {
        defer(() => paths.delete(path));
      }
    },
    covers: (path) => [...paths].some((p) => isInside(path, p)),
  };
}
