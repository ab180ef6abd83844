import { useEffect, useRef, useState } from "react";
import { api } from "../api.js";
import { startRetry } from "../retry.js";
import { useLatest } from "./useLatest.js";

// While the chooser shows a stored vault that did not open at start: tries
// it again every 30 s and on "重试", opening it once it works. failed is the
// latest state (its error and kind follow the last try). No try starts while
// paused() says the user is opening something else. offlineCopy: a remote
// vault whose copy on this computer openOffline() opens instead.
export function useStoredVaultRetry(state, onOpened, paused) {
  const [failed, setFailed] = useState(state);
  const [busy, setBusy] = useState(false);
  const trying = useRef(false);
  const retry = useRef(null);
  const latest = useLatest({ onOpened, paused });
  const active = !!state.error;

  useEffect(() => {
    if (!active) return undefined;
    const r = startRetry(
      async () => {
        if (latest.current.paused()) return false;
        const next = await api.ReopenStoredVault();
        if (next && next.vault) {
          latest.current.onOpened(next);
          return true;
        }
        if (next) setFailed(next);
        return false;
      },
      {
        onBusy: (b) => {
          trying.current = b;
          setBusy(b);
        },
      },
    );
    retry.current = r;
    return () => r.stop();
  }, [active, latest]);

  // Answers the opened state, or null while a try of the server runs: the
  // two would open the vault twice. The caller pauses the tries meanwhile.
  const openOffline = async () => (trying.current ? null : api.OpenStoredWebDAVVaultOffline());

  return {
    failed,
    busy,
    offlineCopy: !!failed.offlineCopy,
    retryNow: () => retry.current && retry.current.now(),
    openOffline,
  };
}
