import { useEffect, useState } from "react";
import { T } from "../texts.js";
import { leaveCheck } from "../leaving.js";
import { useLatest } from "./useLatest.js";

// Everything is saved before the notebook goes: before the window closes
// (the native side asks window.__vellumixFlush, installed once) and before
// another vault opens (switchVault). Content kept on this computer after
// failed uploads may stay there if the user agrees (askLeave).
export function useLeaveNotebook({ docs, library, askLeave, toasts, onSwitch }) {
  const latest = useLatest({ commit: docs.commit, saveLibrary: library.saveNow, askLeave });
  const [mayLeave] = useState(() => leaveCheck({
    documents: docs.documents,
    commit: () => latest.current.commit(),
    before: () => latest.current.saveLibrary(),
    ask: (kept, anywayLabel) => latest.current.askLeave(T.closeAnywayTitle, T.closeAnywayBody(kept), anywayLabel, T.keepOpen),
  }));

  useEffect(() => {
    window.__vellumixFlush = () => mayLeave(T.closeAnyway);
    return () => {
      delete window.__vellumixFlush;
    };
  }, [mayLeave]);

  const switchVault = async () => {
    if (await mayLeave(T.leaveAnyway)) onSwitch();
    else toasts.show(T.switchBlocked, "error", { key: "leave" });
  };

  return { switchVault };
}
