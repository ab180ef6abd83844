import { NATIVE_OPERATIONS } from "./native.js";
import { T } from "./texts.js";

const declared = new Set(NATIVE_OPERATIONS);

// The native side's operations, as the shell binds them on window.App. Each
// call returns a promise; a rejected call carries the native error text.
// Only operations declared in native.js are called.
export async function call(name, ...args) {
  if (!declared.has(name)) throw new Error(T.nativeCallUndeclared(name));
  const app = window.App;
  if (!app || typeof app[name] !== "function") {
    throw new Error(T.nativeCallMissing(name));
  }
  return app[name](...args);
}

// api.Read(path) reads better than call("Read", path).
export const api = new Proxy(
  {},
  { get: (_, name) => (...args) => call(String(name), ...args) },
);

export function messageOf(err) {
  if (err && typeof err.message === "string") return err.message;
  return String(err);
}
