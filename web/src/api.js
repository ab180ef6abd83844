// The native side's operations, as the shell binds them on window.App. Each
// call returns a promise; a rejected call carries the native error text.
export async function call(name, ...args) {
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
