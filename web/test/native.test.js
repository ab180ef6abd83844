import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { NATIVE_OPERATIONS, PAGE_HOOKS } from "../src/native.js";

// Every source file of the page, as text.
function sources(dir = join(__dirname, "../src")) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(join(dir, e.name)) : /\.(js|jsx)$/.test(e.name) ? [readFileSync(join(dir, e.name), "utf8")] : [],
  );
}

const found = (pattern) => new Set(sources().flatMap((text) => [...text.matchAll(pattern)].map((m) => m[1])));

describe("the native operations the page uses", () => {
  it("are all declared, and every declared one is used", () => {
    // api.Name(...) and the saver's this.app.Name(...).
    const used = found(/\b(?:api|this\.app)\.([A-Z][A-Za-z]+)\(/g);
    expect([...used].sort()).toEqual([...NATIVE_OPERATIONS].sort());
  });

  it("the hooks the page sets on window are the declared ones", () => {
    const set = found(/window\.(__vellumix[A-Za-z]+)\s*=/g);
    expect([...set].sort()).toEqual([...PAGE_HOOKS].sort());
  });
});
