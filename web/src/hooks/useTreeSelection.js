import { useCallback, useMemo, useState } from "react";
import { ancestors, rebase } from "../tree.js";

// The sidebar's open folders and highlighted item; both follow a rename or
// a move.
export function useTreeSelection() {
  const [expanded, setExpanded] = useState(() => new Set());
  const [selected, setSelected] = useState("");

  const expand = useCallback((paths) => setExpanded((prev) => new Set([...prev, ...paths])), []);
  const toggle = useCallback((path) => setExpanded((prev) => {
    const next = new Set(prev);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    return next;
  }), []);
  // Highlights path with the folders above it open.
  const show = useCallback((path) => {
    setSelected(path);
    expand(ancestors(path));
  }, [expand]);
  const followMove = useCallback((oldPath, newPath) => {
    setSelected((s) => rebase(s, oldPath, newPath));
    setExpanded((prev) => new Set([...prev].map((p) => rebase(p, oldPath, newPath))));
  }, []);

  return useMemo(
    () => ({ expanded, selected, setSelected, expand, toggle, show, followMove }),
    [expanded, selected, expand, toggle, show, followMove],
  );
}
