import { useRef, useState } from "react";
import { api } from "../api.js";
import { librarySaver, mergeLibraryItems, parseLibraryItems } from "../library.js";
import { useLatest } from "./useLatest.js";

const LIBRARY_SAVE_DELAY_MS = 1000;

// The vault's active library: read by load(), written a moment after the
// drawing editor changed it (changed) or items were loaded from a package
// (loadItems); saveNow() writes what waits. libraryItems is null until read.
export function useLibrarySync(fail) {
  const [libraryItems, setLibraryItems] = useState(null);
  const failRef = useLatest(fail);
  const [saver] = useState(() => librarySaver({
    save: (text) => api.SaveActiveLibrary(text),
    fail: (err) => failRef.current(err),
    delay: LIBRARY_SAVE_DELAY_MS,
  }));
  const excalidrawApi = useRef(null); // the open drawing editor, shown the loaded items

  const load = () => api.GetActiveLibrary().then((text) => setLibraryItems(parseLibraryItems(text)), fail);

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
