// The documents the notebook keeps a saver for: the one shown, and every
// other one left with content that is not stored yet. Their paths follow
// renames and moves; a document goes once everything of it is stored.

import { isInside, rebase } from "./tree.js";

// A new key remakes the editor with the document's content.
export const editorKey = (path) => `${path}#${Date.now()}`;

export class OpenDocuments {
  constructor() {
    this.savers = new Map(); // path -> DocSaver
    this.listeners = new Set();
    this.paths = [];
  }

  // For useSyncExternalStore: the sorted paths, the same array until a
  // document comes, goes or moves.
  subscribe = (listener) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.paths;

  changed() {
    this.paths = [...this.savers.keys()].sort();
    this.listeners.forEach((listener) => listener());
  }

  get(path) {
    return this.savers.get(path) || null;
  }

  all() {
    return [...this.savers.values()];
  }

  // The savers of the documents at path or below it.
  inside(path) {
    return this.all().filter((s) => isInside(s.path, path));
  }

  add(saver) {
    this.savers.set(saver.path, saver);
    this.changed();
  }

  // The document at path is left: saved now, and forgotten when that
  // stored everything. True when it was forgotten.
  async settle(path) {
    const saver = this.get(path);
    if (!saver || !(await saver.flush())) return false;
    // A move while it saved has put it under its new path.
    if (this.savers.get(saver.path) !== saver) return false;
    saver.close();
    this.savers.delete(saver.path);
    this.changed();
    return true;
  }

  // The item at oldPath is now at newPath.
  moved(oldPath, newPath) {
    const next = new Map();
    for (const [path, saver] of this.savers) {
      const to = rebase(path, oldPath, newPath);
      saver.moved(to);
      next.set(to, saver);
    }
    this.savers = next;
    this.changed();
  }

  // The item at path went to the trash: its documents with nothing pending
  // go; the others stay, holding what is not stored yet.
  trashed(path) {
    let gone = false;
    for (const [p, saver] of [...this.savers]) {
      if (isInside(p, path) && !saver.pending) {
        saver.close();
        this.savers.delete(p);
        gone = true;
      }
    }
    if (gone) this.changed();
  }

  // The server answers again: every document saves what it kept.
  reconnected() {
    this.savers.forEach((s) => s.reconnected());
  }
}
