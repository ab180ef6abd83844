import { useSyncExternalStore } from "react";

const nothingToFollow = () => () => {};
const noState = () => null;

// What the page shows of a document's saver (its snapshot: state, error,
// fingerprint, keptLocally), or null without one. Renders again whenever
// that changes.
export function useSaverState(saver) {
  const snapshot = saver ? saver.getSnapshot : noState;
  return useSyncExternalStore(saver ? saver.subscribe : nothingToFollow, snapshot, snapshot);
}
