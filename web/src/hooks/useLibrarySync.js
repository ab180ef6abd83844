import { useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { librarySaver, mergeLibraryItems, parseLibraryItems } from "../library.js";
import { useLatest } from "./useLatest.js";
import { failureKind } from "../failures.js";

const LIBRARY_SAVE_DELAY_MS = 1000;

// The vault's active library: read by load(), written a moment after the
// drawing editor changed it (changed) or items were loaded from a package
// (loadItems); saveNow() writes what waits. libraryItems is null until the
// first read answers. A read that failed (the vault works offline, the
// server dropped) leaves the editor an empty library and writes nothing:
// saved, that list would replace the vault's own. The next read that works
// lets changes be saved again; a failure while offline is no news to the
// user (the banner says so) and is not reported.
export function useLibrarySync(fail) {
  const [libraryItems, setLibraryItems] = useState(null);
  const readOk = useRef(false);
  const failRef = useLatest(fail);
  const [saver] = useState(() => librarySaver({
    save: (text) => api.SaveActiveLibrary(text),
    fail: (err) => failRef.current(err),
    delay: LIBRARY_SAVE_DELAY_MS,
    canWrite: () => readOk.current,
  }));
  const excalidrawApi = useRef(null); // the open drawing editor, shown the loaded items

  const load = () => api.GetActiveLibrary().then(
    (text) => {
      readOk.current = true;
      setLibraryItems(parseLibraryItems(text));
    },
    (err) => {
      setLibraryItems((items) => items ?? []);
      if (failureKind(messageOf(err)) !== "whileOffline") fail(err);
    },
  );

  const changed = (items) => {
    setLibraryItems(items);
    saver.changed(items);
  };

  const loadItems = (items) => {
    const merged = mergeLibraryItems(libraryItems || [], items);
    changed(merged);
    if (excalidrawApi.current) excalidrawApi.current.updateLibrary({ libraryItems: merged, merge: false });
  };

  return { libraryItems, excalidrawApi, load, changed, loadItems, saveNow: saver.flush };
}
