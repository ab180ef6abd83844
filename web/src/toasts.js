// The list of toasts: short notes in a corner of the window. Notes go by
// themselves after a few seconds; errors stay until closed or until what
// they report is over (the caller names them by a key for that), and the
// same error is never shown twice at once.

export const INFO_TOAST_MS = 5000;
// Every "cannot reach the server" error, and every refusal while the vault
// works offline, shows under this key: one at a time, and gone once the
// server answers a save again (or the vault is back online).
export const OFFLINE_KEY = "offline";
export const MAX_TOASTS = 4;

// Adds toast ({ id, text, detail, kind, key }) unless the same error shows
// already. A keyed toast replaces the one of that key. The oldest go when
// there are too many.
export function addToast(items, toast) {
  const same = (t) => t.kind === toast.kind && t.text === toast.text && t.detail === toast.detail;
  if (toast.kind === "error" && items.some(same)) return items;
  const rest = toast.key ? items.filter((t) => t.key !== toast.key) : items;
  return [...rest, toast].slice(-MAX_TOASTS);
}

export function dismissToast(items, id) {
  return items.filter((t) => t.id !== id);
}

// The problem a key names is over.
export function dismissKeyed(items, key) {
  return items.filter((t) => t.key !== key);
}

// Errors that belong to what is gone (another vault is opened).
export function dropErrors(items) {
  return items.filter((t) => t.kind !== "error");
}
