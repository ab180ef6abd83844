import { useEffect, useRef, useState } from "react";
import { api } from "../api.js";
import { startRetry } from "../retry.js";

// While the chooser shows a stored vault that did not open at start: tries
// it again every 30 s and on "重试", opening it once it works. failed is the
// latest state (its error and kind follow the last try). No try starts while
// paused() says the user is opening something else.
export function useStoredVaultRetry(state, onOpened, paused) {
  const [failed, setFailed] = useState(state);
  const [busy, setBusy] = useState(false);
  const retry = useRef(null);
  const latest = useRef({ onOpened, paused });
  latest.current = { onOpened, paused };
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
      { onBusy: setBusy },
    );
    retry.current = r;
    return () => r.stop();
  }, [active]);

  return { failed, busy, retryNow: () => retry.current && retry.current.now() };
}
