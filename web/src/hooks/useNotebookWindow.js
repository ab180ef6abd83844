import { useEffect } from "react";
import { T } from "../texts.js";
import { baseName } from "../tree.js";
import { useLatest } from "./useLatest.js";

// What the notebook shows outside itself: the window's title names the open
// file and the vault; exports through the save dialog say where the file
// went; a document's save errors go once it is stored, all errors with the
// vault.
export function useNotebookWindow({ doc, vaultLabel, toasts }) {
  const toastsRef = useLatest(toasts);

  useEffect(() => {
    window.__vellumixDownloaded = (path) => toastsRef.current.show(T.exported(path));
    return () => {
      delete window.__vellumixDownloaded;
      // The toasts as they are when the notebook goes, not a node of the page.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      toastsRef.current.clearErrors();
    };
  }, [toastsRef]);

  useEffect(() => {
    const parts = [doc ? baseName(doc.path) : "", vaultLabel, T.appName].filter(Boolean);
    document.title = parts.join(" - ");
  }, [doc, vaultLabel]);
  useEffect(() => () => {
    document.title = T.appName;
  }, []);
}
