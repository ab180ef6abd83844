import { NATIVE_OPERATIONS } from "./native.js";

const declared = new Set(NATIVE_OPERATIONS);

// The native side's operations, as the shell binds them on window.App. Each
// call returns a promise; a rejected call carries the native error text.
// Only operations declared in native.js are called.
export async function call(name, ...args) {
  if (!declared.has(name)) throw new Error(`本机接口 App.${name} 未在 native.js 中声明`);
  const app = window.App;
  if (!app || typeof app[name] !== "function") {
    throw new Error(`本机接口 App.${name} 不可用`);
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
