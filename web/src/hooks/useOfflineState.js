import { useEffect, useRef } from "react";
import { useLatest } from "./useLatest.js";
import { api } from "../api.js";
import { followReconnect } from "../offline.js";
import { OFFLINE_KEY } from "../toasts.js";
import { T } from "../texts.js";

// Whether the open vault works from this computer's copy, and treeChanged()
// for every tree notice. Once the native state says the server answers
// again, the notebook takes that state (onState), the refusals shown while
// offline go, the user is told, and back() runs.
export function useOfflineState(state, { onState, toasts, back }) {
  const offline = !!state.offline;
  const follow = useRef(null);
  const latest = useLatest({ onState, toasts, back });

  useEffect(() => {
    if (!offline) return undefined;
    const f = followReconnect(
      () => api.State(),
      (next) => {
        const { onState: take, toasts: t, back: then } = latest.current;
        t.over(OFFLINE_KEY);
        t.show(T.reconnected);
        then();
        take(next);
      },
    );
    follow.current = f;
    return () => {
      f.stop();
      follow.current = null;
    };
  }, [offline, latest]);

  return { offline, treeChanged: () => follow.current && follow.current.treeChanged() };
}
