import { useRef, useState, useSyncExternalStore } from "react";
import { api } from "../api.js";
import { T } from "../texts.js";
import { DocSaver, flushAll } from "../saver.js";
import { OpenDocuments, editorKey } from "../documents.js";
import { OFFLINE_KEY } from "../toasts.js";
import { isInside, kindOf, rebase } from "../tree.js";
import { useLatest } from "./useLatest.js";

// The toasts of a document's failed saves: they go once it is stored.
export const saveToastKey = (path) => `save:${path}`;

// The document shown (doc: { path, kind, content, key }) and the savers of
// every document with content not stored yet. commitRef is set by the open
// editor: it hands the editor's latest content to its saver. beforeSwitch
// is set by what must end before another document shows (a preview).
export function useDocuments({ toasts, selection }) {
  const [documents] = useState(() => new OpenDocuments());
  const paths = useSyncExternalStore(documents.subscribe, documents.getSnapshot, documents.getSnapshot);
  const [doc, setDoc] = useState(null);
  const docRef = useLatest(doc); // the document shown now, for answers that come later
  const toastsRef = useLatest(toasts);
  const commitRef = useRef(null);
  const beforeSwitch = useRef(null);

  const currentSaver = doc ? documents.get(doc.path) : null;
  const commit = () => {
    if (commitRef.current) commitRef.current();
  };

  const newSaver = (path, drawing) => new DocSaver({
    app: api,
    path,
    fingerprint: drawing.fingerprint,
    content: drawing.data,
    onChange: (s) => {
      if (s.state !== "saved") return;
      // Stored: its own errors are over, and the server (if any) answers.
      toastsRef.current.over(saveToastKey(s.path));
      toastsRef.current.over(OFFLINE_KEY);
    },
    onUploaded: (s) => toastsRef.current.show(T.uploaded(s.path)),
  });

  const openFile = async (path) => {
    const shown = docRef.current;
    if (shown && shown.path === path) return;
    const kind = kindOf(path);
    if (kind === "other") {
      toasts.show(T.unsupported, "error");
      return;
    }
    commit();
    // The document being left: saved now; forgotten when nothing is pending.
    if (shown) await documents.settle(shown.path);
    if (beforeSwitch.current) beforeSwitch.current();
    let saver = documents.get(path);
    if (!saver) {
      let drawing;
      try {
        drawing = await api.Read(path);
      } catch (err) {
        toasts.fail(err, { prefix: T.cannotOpen });
        return;
      }
      saver = newSaver(path, drawing);
      documents.add(saver);
    }
    selection.show(path);
    setDoc({ path, kind, content: saver.content, key: editorKey(path) });
  };

  // The editor of the document at path starts again with content.
  const showContent = (path, content) =>
    setDoc((d) => (d && d.path === path ? { ...d, content, key: editorKey(d.path) } : d));

  // The editor starts again with what its saver holds (after a preview).
  const remakeEditor = () =>
    setDoc((d) => {
      const saver = d && documents.get(d.path);
      return saver ? { ...d, content: saver.content, key: editorKey(d.path) } : d;
    });

  // Paths of open documents follow a rename or a move.
  const followMove = (oldPath, newPath) => {
    documents.moved(oldPath, newPath);
    setDoc((d) => (d && isInside(d.path, oldPath) ? { ...d, path: rebase(d.path, oldPath, newPath) } : d));
    selection.followMove(oldPath, newPath);
  };

  // Saves what is pending below a path before it is renamed, moved or trashed.
  const flushInside = (path) => {
    commit();
    return flushAll(documents.inside(path));
  };

  // The item at path went to the trash: its stored documents go, and the
  // open one closes when it was inside. Gives the path of that one, or null.
  const trashed = (path) => {
    documents.trashed(path);
    const open = docRef.current && isInside(docRef.current.path, path) ? docRef.current.path : null;
    if (open) setDoc(null);
    return open;
  };

  return {
    documents,
    paths,
    doc,
    docRef,
    currentSaver,
    commitRef,
    beforeSwitch,
    commit,
    openFile,
    showContent,
    remakeEditor,
    followMove,
    flushInside,
    trashed,
  };
}
