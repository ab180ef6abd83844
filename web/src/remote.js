// The remote vault set-up screen's logic: the connection form, the state of
// the set-up calls, and moving around the server's folders.

import { T } from "./texts.js";
import { WHILE_OFFLINE_MARKER } from "./failures.js";

export const UPLOAD_FAILURE_PREFIXES = ["写入群晖失败: ", "覆盖保存失败: "];

// A save that failed only because the upload did not go through, or was not
// tried while the vault works offline: the native side has kept the content
// on this computer and uploads it once the server answers (at the latest at
// the next opening).
export function isUploadFailure(error) {
  if (typeof error !== "string") return false;
  return UPLOAD_FAILURE_PREFIXES.some((p) => error.startsWith(p)) || error.includes(WHILE_OFFLINE_MARKER);
}

export function emptyForm() {
  return { endpoint: "", user: "", password: "", path: "/", insecureSkipVerify: false };
}

// What is wrong with the form, by field; empty when it can be sent.
export function validateForm(form) {
  const errors = {};
  const endpoint = (form.endpoint || "").trim();
  if (!endpoint) {
    errors.endpoint = T.remoteEndpointMissing;
  } else {
    let url;
    try {
      url = new URL(endpoint);
    } catch {
      url = null;
    }
    if (!url || (url.protocol !== "http:" && url.protocol !== "https:") || !url.host) {
      errors.endpoint = T.remoteEndpointScheme;
    }
  }
  if (!(form.user || "").trim() && form.password) errors.user = T.remoteUserMissing;
  return errors;
}

// True when the address is plain http to another computer: the password
// then crosses the network readable. Loopback addresses (127.0.0.0/8, ::1,
// localhost) never leave this computer; an address that does not parse is
// the form check's business.
export function sendsPasswordInClear(endpoint) {
  let url;
  try {
    url = new URL((endpoint || "").trim());
  } catch {
    return false;
  }
  if (url.protocol !== "http:" || !url.hostname) return false;
  // The parser has already brought IPv4 and IPv6 forms to one spelling.
  const host = url.hostname.toLowerCase();
  return !(host === "localhost" || host === "[::1]" || /^127\.\d+\.\d+\.\d+$/.test(host));
}

// The settings the native set-up calls take. The password goes as typed.
export function settingsOf(form, path = form.path) {
  return {
    endpoint: (form.endpoint || "").trim(),
    user: (form.user || "").trim(),
    password: form.password || "",
    path: path || "/",
    insecureSkipVerify: !!form.insecureSkipVerify,
  };
}

// The name for a new vault on the server; an error text, or "" when usable.
export function vaultNameProblem(name) {
  const n = (name || "").trim();
  if (!n) return T.vaultNameMissing;
  if (/[\\/]/.test(n)) return T.vaultNameSlash;
  if (n === "." || n === "..") return T.vaultNameDots;
  return "";
}

// The screen's state: at most one set-up call at a time.
//   busy: the running call ("test" | "list" | "open" | "create") or ""
//   message: { kind: "ok" | "error", text } of the last call, or null
//   listing: the folder shown in the browser (ListWebDAVDir's answer) or null
export function initialRemote() {
  return { form: emptyForm(), busy: "", message: null, listing: null };
}

export function remoteReducer(state, action) {
  switch (action.type) {
    case "edit": {
      // New connection settings make the folder shown stale.
      const form = { ...state.form, ...action.fields };
      const connectionChanged = ["endpoint", "user", "password", "insecureSkipVerify"].some(
        (k) => k in action.fields && action.fields[k] !== state.form[k],
      );
      return { ...state, form, listing: connectionChanged ? null : state.listing };
    }
    case "start":
      if (state.busy) return state; // never two set-up calls at once
      return { ...state, busy: action.op, message: null };
    case "tested":
      return { ...state, busy: "", message: { kind: "ok", text: T.remoteConnected } };
    case "listed":
      return {
        ...state,
        busy: "",
        listing: action.listing,
        form: { ...state.form, path: action.listing.currentPath },
      };
    case "fill":
      // Stored settings (a recent or failed vault) replace the form; a call
      // running keeps the form it was started with.
      if (state.busy) return state;
      return { ...state, form: { ...emptyForm(), ...action.settings }, listing: null, message: null };
    case "settings":
      // Back from the folder browser to the connection form.
      return { ...state, listing: null };
    case "opened":
      return { ...state, busy: "" };
    case "failed":
      // The form stays as the user filled it.
      return { ...state, busy: "", message: { kind: "error", text: action.text } };
    default:
      return state;
  }
}

// The folder above the one shown, or null at the server's root.
export function upPath(listing) {
  if (!listing || !listing.parentPath) return null;
  return listing.parentPath;
}

// The folders of a listing first, as the browser lists them; files after.
export function browserEntries(listing) {
  if (!listing) return [];
  const entries = listing.entries || [];
  return [...entries.filter((e) => e.isDir), ...entries.filter((e) => !e.isDir)];
}

// The steps from the root to path, for a clickable path bar.
export function crumbs(path) {
  const parts = (path || "/").split("/").filter(Boolean);
  const out = [{ name: "/", path: "/" }];
  let at = "";
  for (const p of parts) {
    at += `/${p}`;
    out.push({ name: p, path: at });
  }
  return out;
}
