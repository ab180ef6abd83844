// The chooser's view of recent vaults and of the stored vault that did not
// open at start: which to list, how to name a server, what to say.
import { T } from "./texts.js";

// A server as people read it: host and port, without the scheme.
export function serverLabel(endpoint) {
  try {
    return new URL(endpoint).host || endpoint;
  } catch {
    return endpoint || "";
  }
}

// The entries to offer: the vault open now is left out (the chooser's
// "back" button returns to it).
export function listedRecent(list) {
  return (list || []).filter((e) => !e.current);
}

// The stored vault that failed, kinds the server tab deals with.
export function failedOnServer(state) {
  return state.errorKind === "network" || state.errorKind === "login";
}

// What the chooser says about the stored vault that did not open: a plain
// sentence naming the vault and why, and the native texts for details.
// null when nothing failed.
export function failureNotice(state, recent) {
  if (!state || !state.error) return null;
  const entry = (recent || []).find((e) => e.id === state.failedVault);
  const native = [state.error, state.errorDetail].filter(Boolean).join(" — ");
  if (!entry) return { text: state.error, detail: state.errorDetail || "" };
  const server = serverLabel(entry.server);
  if (state.errorKind === "network") return { text: T.storedUnreachable(entry.name, server), detail: native };
  if (state.errorKind === "login") return { text: T.storedLoginRefused(entry.name, server), detail: native };
  return { text: T.storedMissing(entry.name, entry.location), detail: native };
}
