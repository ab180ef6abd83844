// The version history panel's logic: the list of earlier versions of the
// open file, and how versions are shown to the user.

import { T } from "./texts.js";

// The native side's answer for a vault that keeps no earlier versions.
export const NO_HISTORY = "这个资料库没有版本历史";

// items: the versions, newest first (null until the first answer)
// seq: the listing whose answer is awaited; older answers are dropped, so
// a slow answer for another file never shows under this one.
export function initialHistory() {
  return { path: "", seq: 0, loading: false, items: null, error: "", unavailable: false };
}

export function historyReducer(state, action) {
  switch (action.type) {
    case "load": {
      // The same file keeps its list on screen while it is read again.
      const same = action.path === state.path;
      return {
        ...state,
        path: action.path,
        seq: action.seq,
        loading: true,
        items: same ? state.items : null,
        error: "",
        unavailable: same && state.unavailable,
      };
    }
    case "listed":
      if (action.seq !== state.seq) return state;
      return { ...state, loading: false, items: action.items || [], error: "", unavailable: false };
    case "failed":
      if (action.seq !== state.seq) return state;
      if (action.text === NO_HISTORY) return { ...state, loading: false, items: [], error: "", unavailable: true };
      return { ...state, loading: false, error: action.text };
    default:
      return state;
  }
}

// What the panel says in place of the list, or "" when it shows the list.
export function historyMessage(state) {
  if (state.error) return state.error;
  if (state.unavailable) return T.historyUnavailable;
  if (state.items && state.items.length === 0) return T.historyEmpty;
  return "";
}

// A stored size for people: bytes, then KB, MB or GB with one decimal.
export function formatSize(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  const units = ["KB", "MB", "GB"];
  let value = n / 1024;
  let unit = 0;
  // Rounding must not show "1024.0 KB".
  while (Number(value.toFixed(1)) >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

// A version's time (RFC 3339, UTC) in the computer's local time.
export function formatTime(time) {
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return String(time || "");
  return d.toLocaleString("zh-CN", { hour12: false });
}
