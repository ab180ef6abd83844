import { useEffect, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { ownMoves, readNotice, watchList } from "../changes.js";
import { useLatest } from "./useLatest.js";

// The native side cannot follow files yet (an older shell): the page works
// on without change notices.
const watchFailed = (err) => console.warn(`WatchFiles: ${messageOf(err)}`);

// Changes made elsewhere: the native side follows the files of the open
// documents and tells the page (window.__vellumixChanges) when they or the
// tree changed. A document without unsaved edits takes the new version; with
// them the user chooses. asOwnMove(path, op) runs a rename, move or trash of
// this page's own, whose disappearing files are no news.
export function useChangeNotices({ docs, toasts, fail, refreshTree, treeChanged }) {
  const watched = useRef(null); // the paths the native side was last told to follow
  const [moves] = useState(() => ownMoves());
  const { documents, paths } = docs;

  useEffect(() => {
    const { list, changed } = watchList(paths, watched.current);
    if (!changed) return;
    watched.current = list;
    api.WatchFiles(list).catch(watchFailed);
  }, [paths]);
  useEffect(() => () => {
    watched.current = null;
    api.WatchFiles([]).catch(watchFailed);
  }, []);

  const fileChanged = async (change) => {
    const saver = documents.get(change.path);
    if (!saver) return;
    if (change.removed) {
      if (!moves.covers(change.path)) toasts.show(T.removedElsewhere(change.path), "error");
      return;
    }
    const shown = docs.docRef.current && docs.docRef.current.path === saver.path;
    if (shown) docs.commit(); // the editor's latest strokes count as edits
    try {
      const content = await saver.changedElsewhere(change.fingerprint);
      if (content === null) return;
      docs.showContent(saver.path, content);
      toasts.show(T.loadedElsewhere(saver.path));
    } catch (err) {
      fail(err);
    }
  };

  const arrived = useLatest((notice) => {
    const { tree, files } = readNotice(notice);
    if (tree) {
      refreshTree();
      treeChanged();
    }
    files.forEach(fileChanged);
  });
  // The native side calls this when files changed on disk; it returns at
  // once and the work follows.
  useEffect(() => {
    window.__vellumixChanges = (notice) => {
      setTimeout(() => arrived.current(notice), 0);
    };
    return () => {
      delete window.__vellumixChanges;
    };
  }, [arrived]);

  return { asOwnMove: moves.run };
}
