// Keeps one open document in step with the vault: autosaves shortly after
// the user stops editing, remembers the fingerprint of the stored version,
// and never drops content that is not stored yet.
//
// States: "saved" (stored content equals the editor's), "dirty" (changes
// waiting for the autosave), "saving", "stale" (the vault's file changed or a
// file of that name appeared; the user must choose), "failed" (the save did
// not work; retried later with growing pauses). A remote save that failed
// in the upload, or was refused while the vault works offline, has its
// content kept on this computer by the native side ("keptLocally"), which
// uploads it once the server answers or at the vault's next opening.

import { isUploadFailure } from "./remote.js";
import { changeAction } from "./changes.js";
import { T } from "./texts.js";

export const AUTOSAVE_DELAY_MS = 800;
export const RETRY_DELAYS_MS = [2000, 5000, 10000, 30000];

export class DocSaver {
  // app: the native calls (Save, ForceSave, Read); timers: {set, clear}.
  constructor({ app, path, fingerprint, content, onChange, onUploaded, timers }) {
    this.app = app;
    this.path = path;
    this.fingerprint = fingerprint; // of the version the editor started from
    this.stored = content; // content known to be stored under that fingerprint
    this.content = content; // latest content from the editor
    this.state = "saved";
    this.error = "";
    this.conflict = "";
    this.onChange = onChange || (() => {});
    this.onUploaded = onUploaded || (() => {}); // a save went through after an upload failure
    this.failedContent = null; // what the last failed save tried to store
    this.failedUpload = false; // that save failed in the upload
    this.timers = timers || { set: (fn, ms) => setTimeout(fn, ms), clear: (t) => clearTimeout(t) };
    this.timer = null;
    this.retries = 0;
    this.queue = Promise.resolve(); // vault calls, one after another
    this.closed = false;
    this.listeners = new Set();
    this.snapshot = this.takeSnapshot();
  }

  // For useSyncExternalStore: listener runs after every change of what the
  // page shows of this document; getSnapshot gives that, the same object
  // until the next change. Bound, so both can be handed on as they are.
  subscribe = (listener) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.snapshot;

  takeSnapshot() {
    const { path, state, error, fingerprint, pending, keptLocally } = this;
    return Object.freeze({ path, state, error, fingerprint, pending, keptLocally });
  }

  changed() {
    this.snapshot = this.takeSnapshot();
    this.listeners.forEach((listener) => listener());
  }

  get pending() {
    return this.content !== this.stored;
  }

  // The latest content could not be uploaded but is kept on this computer
  // (the native side keeps a draft before it uploads). That stays true while
  // a retry of it runs and while the user is asked about a version changed
  // on the server: the draft is there either way.
  get keptLocally() {
    return this.state !== "saved" && this.failedUpload && this.failedContent === this.content;
  }

  // The editor has new content.
  update(content) {
    if (this.closed || content === this.content) return;
    this.content = content;
    if (this.state === "stale") {
      this.changed(); // waits for the user's choice; whether it is kept here may change
      return;
    }
    this.setState(this.pending ? "dirty" : "saved");
    this.schedule(AUTOSAVE_DELAY_MS);
  }

  schedule(ms) {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.save();
    }, ms);
  }

  setState(state, error = "") {
    this.state = state;
    this.error = error;
    this.onChange(this);
    this.changed();
  }

  // Saves the latest content unless it is stored already. Resolves when the
  // vault has answered; never rejects. Saves run one at a time, so each one
  // sends the fingerprint the previous one got back.
  save() {
    return this.enqueue(async () => {
      if (!this.pending || this.state === "stale" || this.closed) return;
      await this.saveOnce(this.content);
    });
  }

  enqueue(step) {
    const run = this.queue.then(step);
    this.queue = run.catch(() => {});
    return run;
  }

  async saveOnce(content) {
    this.setState("saving");
    let res;
    try {
      res = await this.app.Save(this.path, content, this.fingerprint);
    } catch (err) {
      res = { state: "failed", error: String(err && err.message ? err.message : err) };
    }
    this.applyResult(res, content);
  }

  applyResult(res, content) {
    if (res.state === "saved") {
      const wasKept = this.failedUpload;
      this.fingerprint = res.fingerprint;
      this.stored = content;
      this.retries = 0;
      this.failedContent = null;
      this.failedUpload = false;
      if (wasKept) this.onUploaded(this);
      if (res.conflict) this.conflict = res.conflict;
      if (this.pending) {
        this.setState("dirty");
        this.schedule(AUTOSAVE_DELAY_MS);
      } else {
        this.setState("saved");
      }
    } else if (res.state === "stale") {
      this.markStale(res.error);
    } else {
      const delay = RETRY_DELAYS_MS[Math.min(this.retries, RETRY_DELAYS_MS.length - 1)];
      this.retries += 1;
      this.failedContent = content;
      this.failedUpload = isUploadFailure(res.error);
      this.setState("failed", res.error || T.saveFailed);
      this.schedule(delay);
    }
  }

  // The server answers again after the vault worked offline, and the native
  // side has uploaded what it kept here. Kept content the vault now holds
  // counts as stored, under the vault's new fingerprint: saved on the older
  // one it would look changed elsewhere. A failed save is tried at once.
  reconnected() {
    return this.enqueue(async () => {
      if (this.closed || this.state === "saved") return;
      if (this.failedUpload) {
        const kept = this.failedContent;
        let drawing;
        try {
          drawing = await this.app.Read(this.path);
        } catch {
          drawing = null;
        }
        if (drawing && drawing.data === kept) {
          this.cancelTimer();
          this.applyResult({ state: "saved", fingerprint: drawing.fingerprint }, kept);
          return;
        }
      }
      if (this.state === "failed") {
        this.cancelTimer();
        await this.saveOnce(this.content);
      }
    });
  }

  // The user keeps their version: the vault's version is kept as a conflict
  // copy. Resolves to the conflict copy's path ("" when none was needed).
  keepMine() {
    return this.enqueue(() => this.forceSave());
  }

  async forceSave() {
    const content = this.content;
    this.setState("saving");
    let res;
    try {
      res = await this.app.ForceSave(this.path, content);
    } catch (err) {
      res = { state: "failed", error: String(err && err.message ? err.message : err) };
    }
    if (res.state === "saved") {
      this.conflict = res.conflict || "";
      this.applyResult(res, content);
      return this.conflict;
    }
    // Still unresolved: keep the choice open rather than retrying a plain
    // save that would only be stale again. A failed upload has left the
    // content as a draft on this computer.
    this.failedContent = content;
    this.failedUpload = isUploadFailure(res.error);
    this.setState("stale", res.error || T.saveFailed);
    return "";
  }

  // The user takes the vault's version: the editor's changes are dropped on
  // purpose. Resolves to the vault's content.
  reloadTheirs() {
    return this.enqueue(() => this.reload());
  }

  async reload() {
    const drawing = await this.app.Read(this.path);
    this.adopt(drawing);
    return drawing.data;
  }

  // The document becomes the vault's version as read.
  adopt(drawing) {
    this.cancelTimer();
    this.fingerprint = drawing.fingerprint;
    this.stored = drawing.data;
    this.content = drawing.data;
    this.retries = 0;
    this.failedContent = null;
    this.failedUpload = false;
    this.setState("saved");
  }

  // The user must choose between this version and the vault's; no save
  // runs until then.
  markStale(error) {
    this.cancelTimer();
    this.setState("stale", error);
  }

  cancelTimer() {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  // The vault's file was changed elsewhere and now has this fingerprint.
  // Without unsaved edits the document takes the new version; with them the
  // user chooses, as after a stale save. Decided after any save in progress,
  // so that the notice of our own save is recognised by its fingerprint.
  // Resolves to the new content when it was taken, else null.
  changedElsewhere(fingerprint) {
    return this.enqueue(async () => {
      if (this.closed) return null;
      const action = changeAction(this, fingerprint);
      if (action === "stale") this.markStale(T.changedElsewhere);
      if (action !== "reload") return null;
      const drawing = await this.app.Read(this.path);
      // A late notice of an earlier save of ours: the file holds what we stored.
      if (drawing.fingerprint === this.fingerprint) return null;
      // Edits arrived while reading: not replaced without asking.
      if (this.pending) {
        this.markStale(T.changedElsewhere);
        return null;
      }
      this.adopt(drawing);
      return drawing.data;
    });
  }

  // Makes an earlier version the current one. Pending edits are stored
  // first (rejects when they cannot be: nothing is dropped), restore() asks
  // the vault to store that version, and the document reads it back so the
  // next save sends the vault's new fingerprint. Resolves to the content.
  async restoreVersion(restore) {
    if (!(await this.flush())) throw new Error(T.restoreBlocked);
    return this.enqueue(async () => {
      if (this.pending || this.state !== "saved") throw new Error(T.restoreBlocked);
      await restore();
      return this.reload();
    });
  }

  // Saves whatever is pending now. Resolves true only when the content is
  // stored.
  async flush() {
    this.cancelTimer();
    await this.save();
    return !this.pending && this.state === "saved";
  }

  // The document was renamed or moved in the vault.
  moved(newPath) {
    this.path = newPath;
    this.changed();
  }

  close() {
    this.closed = true;
    this.cancelTimer();
  }
}

// Flushes every saver; true only when all of them are stored.
export async function flushAll(savers) {
  const results = await Promise.all(savers.map((s) => s.flush()));
  return results.every(Boolean);
}

// Flushes before the notebook goes away (the window closes, another vault
// opens). Content already kept on this computer after a failed upload is not
// sent again here, nor is a retry of it that is running waited for: an
// unreachable server answers only when its time limit runs out, and the
// next opening uploads the draft. Gives "saved" when everything is stored,
// "keptLocally" when what is left is only such content (whatever the user
// is being asked about it), else "unsaved".
export async function flushForLeaving(savers) {
  await Promise.all(savers.filter((s) => !s.keptLocally).map((s) => s.flush()));
  const left = savers.filter((s) => s.pending || s.state !== "saved");
  if (left.length === 0) return "saved";
  return left.every((s) => s.keptLocally) ? "keptLocally" : "unsaved";
}
