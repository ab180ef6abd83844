import { Suspense, lazy, useCallback, useEffect, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { DocSaver, flushAll, flushForLeaving } from "../saver.js";
import { ancestors, baseName, canMove, isInside, kindOf, parentOf, rebase } from "../tree.js";
import { mergeLibraryItems, parseLibraryItems } from "../library.js";
import { readNotice, watchList } from "../changes.js";
import { formatTime } from "../history.js";
import { explain } from "../failures.js";
import { vaultNames } from "../vaultname.js";
import { trashedEntry } from "../trashundo.js";
import { OFFLINE_KEY } from "../toasts.js";
import Sidebar from "./Sidebar.jsx";
import TrashPanel from "./TrashPanel.jsx";
import LibraryPanel from "./LibraryPanel.jsx";
import HistoryPanel from "./HistoryPanel.jsx";
import { Modal, useChoice, useConfirm, usePrompt } from "./Modal.jsx";
import { useVaultTree } from "../hooks/useVaultTree.js";
import { useOfflineState } from "../hooks/useOfflineState.js";

// The editors are most of the page's code: each is fetched when a document
// of its kind first opens, so the chooser and the tree show without them.
const ExcalidrawEditor = lazy(() => import("./ExcalidrawEditor.jsx"));
const MindMapEditor = lazy(() => import("./MindMapEditor.jsx"));

const LIBRARY_SAVE_DELAY_MS = 1000;

// The folders of the tree, root first, for "move to".
function folderPaths(root) {
  const out = [""];
  const walk = (n) => (n.children || []).forEach((c) => c.dir && (out.push(c.path), walk(c)));
  if (root) walk(root);
  return out;
}

// A new key remakes the editor with the document's content.
const docKey = (path) => `${path}#${Date.now()}`;

// The native side cannot follow files yet (an older shell): the page works
// on without change notices.
const watchFailed = (err) => console.warn(`WatchFiles: ${messageOf(err)}`);

// The toasts of a document's failed saves: they go once it is stored.
const saveToastKey = (path) => `save:${path}`;

// The large window: the vault's tree beside the open drawing or mind map.
export default function Notebook({ state, onState, toasts, onSwitch }) {
  const [expanded, setExpanded] = useState(() => new Set());
  const [selected, setSelected] = useState("");
  const [doc, setDoc] = useState(null); // { path, kind, content, key }
  const [, setTick] = useState(0);
  const [panel, setPanel] = useState(null); // "trash" | "library" | "history" | null
  // An earlier version shown read-only in place of the editor:
  // { path, id, time, content, key }.
  const [preview, setPreview] = useState(null);
  const [historyBusy, setHistoryBusy] = useState(false);
  const [modal, setModal] = useState(null);
  const [libraryItems, setLibraryItems] = useState(null);
  const savers = useRef(new Map()); // path -> DocSaver, every document with unsaved content
  const commitRef = useRef(null); // pushes the open editor's latest content to its saver
  const excalidrawApi = useRef(null);
  const previewApi = useRef(null);
  const libraryTimer = useRef(null);
  const prompt = usePrompt(setModal);
  const confirm = useConfirm(setModal);
  const choose = useChoice(setModal);
  // The question asked before the notebook goes: above whatever else shows.
  const [leaveModal, setLeaveModal] = useState(null);
  const askLeave = useChoice(setLeaveModal);
  const toastsRef = useRef(toasts);
  toastsRef.current = toasts;
  // The user agreed to leave content that is kept on this computer only;
  // asked again only when something else is left unsaved.
  const leaveAgreed = useRef("");
  const docRef = useRef(doc); // the document shown now, for answers that come later
  docRef.current = doc;
  const watched = useRef(null); // the paths the native side was last told to follow
  // Paths this page is renaming, moving or trashing: their disappearance is
  // no news.
  const ownMoves = useRef(new Set());

  const fail = useCallback((err) => toasts.fail(err), [toasts]);

  const { tree, refreshing, refreshTree, loadTree } = useVaultTree(fail);
  const { offline, treeChanged: offlineTreeChanged } = useOfflineState(state, {
    onState,
    toasts,
    back: () => savers.current.forEach((s) => s.reconnected()),
  });

  const saverFor = (path) => savers.current.get(path);
  const currentSaver = doc ? saverFor(doc.path) : null;

  // Saves everything before the notebook goes (the window closes, another
  // vault opens). True when it may go: all is stored, or what is left is
  // kept on this computer after failed uploads and the user agrees to leave
  // it there until the next opening.
  const flushForExit = async (anywayLabel) => {
    // Let input that is still being handled reach the editor first.
    await new Promise((resolve) => setTimeout(resolve, 50));
    if (commitRef.current) commitRef.current();
    await saveLibraryNow();
    const all = [...savers.current.values()];
    const outcome = await flushForLeaving(all);
    if (outcome !== "keptLocally") return outcome === "saved";
    const kept = all.filter((s) => s.keptLocally).map((s) => s.path);
    const key = kept.join("\n");
    if (leaveAgreed.current === key) return true;
    const yes = await askLeave(T.closeAnywayTitle, T.closeAnywayBody(kept), anywayLabel, T.keepOpen);
    if (yes) leaveAgreed.current = key;
    return yes;
  };

  // Every pending change is saved before the window may close.
  useEffect(() => {
    window.__vellumixFlush = () => flushForExit(T.closeAnyway);
    return () => {
      delete window.__vellumixFlush;
    };
  });

  // A document's save errors go once it is stored; all errors go with the
  // vault. Exports through the save dialog say where the file went.
  useEffect(() => {
    window.__vellumixDownloaded = (path) => toastsRef.current.show(T.exported(path));
    return () => {
      delete window.__vellumixDownloaded;
      toastsRef.current.clearErrors();
    };
  }, []);

  // The window's title names the open file and the vault.
  const names = vaultNames(state);
  const label = names.name;
  useEffect(() => {
    const parts = [doc ? baseName(doc.path) : "", label, T.appName].filter(Boolean);
    document.title = parts.join(" - ");
  }, [doc, label]);
  useEffect(() => () => {
    document.title = T.appName;
  }, []);

  const switchVault = async () => {
    if (await flushForExit(T.leaveAnyway)) onSwitch();
    else toasts.show(T.switchBlocked, "error", { key: "leave" });
  };

  // ---- documents ----

  const openFile = async (path) => {
    if (doc && doc.path === path) return;
    const kind = kindOf(path);
    if (kind === "other") {
      toasts.show(T.unsupported, "error");
      return;
    }
    if (commitRef.current) commitRef.current();
    await settleCurrent();
    setPreview(null);
    let saver = saverFor(path);
    if (!saver) {
      let drawing;
      try {
        drawing = await api.Read(path);
      } catch (err) {
        toasts.fail(err, { prefix: T.cannotOpen });
        return;
      }
      saver = new DocSaver({
        app: api,
        path,
        fingerprint: drawing.fingerprint,
        content: drawing.data,
        onChange: (s) => {
          setTick((t) => t + 1);
          if (s.state !== "saved") return;
          // Stored: its own errors are over, and the server (if any) answers.
          toastsRef.current.over(saveToastKey(s.path));
          toastsRef.current.over(OFFLINE_KEY);
        },
        onUploaded: (s) => toastsRef.current.show(T.uploaded(s.path)),
      });
      savers.current.set(path, saver);
    }
    setSelected(path);
    setExpanded((prev) => new Set([...prev, ...ancestors(path)]));
    setDoc({ path, kind, content: saver.content, key: docKey(path) });
  };

  // The document being left: saved now; forgotten when nothing is pending.
  const settleCurrent = async () => {
    if (!doc) return;
    const saver = saverFor(doc.path);
    if (!saver) return;
    if (await saver.flush()) {
      saver.close();
      savers.current.delete(doc.path);
    }
  };

  useEffect(() => {
    loadTree();
    api.GetActiveLibrary().then((text) => setLibraryItems(parseLibraryItems(text)), fail);
    if (state.lastFile) openFile(state.lastFile);
    // Once per opened vault.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Paths of open documents follow a rename or a move.
  const followMove = (oldPath, newPath) => {
    const moved = new Map();
    for (const [path, saver] of savers.current) {
      const next = rebase(path, oldPath, newPath);
      saver.moved(next);
      moved.set(next, saver);
    }
    savers.current = moved;
    if (doc && isInside(doc.path, oldPath)) setDoc({ ...doc, path: rebase(doc.path, oldPath, newPath) });
    setSelected((s) => rebase(s, oldPath, newPath));
    setExpanded((prev) => new Set([...prev].map((p) => rebase(p, oldPath, newPath))));
  };

  // Saves what is pending below a path before it is renamed, moved or trashed.
  const flushInside = async (path) => {
    if (commitRef.current) commitRef.current();
    const inside = [...savers.current.values()].filter((s) => isInside(s.path, path));
    return flushAll(inside);
  };

  // ---- actions ----

  const targetFolder = () => {
    if (!selected) return "";
    const node = findSelected();
    return node && node.dir ? selected : parentOf(selected);
  };
  const findSelected = () => {
    const walk = (n) => {
      if (!n) return null;
      if (n.path === selected) return n;
      for (const c of n.children || []) {
        const hit = walk(c);
        if (hit) return hit;
      }
      return null;
    };
    return walk(tree);
  };

  // Runs op with the name the user typed; a failure (a taken name) is said
  // in the name dialog, which stays open for another try.
  const askName = async (title, initial, op, opts = {}) => {
    let done = null;
    const name = await prompt(title, initial, {
      ...opts,
      submit: async (typed) => {
        try {
          done = await op(typed);
          return "";
        } catch (err) {
          return explain(messageOf(err));
        }
      },
    });
    return name === null ? null : done;
  };

  const createItem = (kind, folder, name) => {
    if (kind === "drawing") {
      const n = name.trim() || T.untitledDrawing;
      return api.CreateDrawing(folder, n.toLowerCase().endsWith(".excalidraw") ? n : `${n}.excalidraw`);
    }
    if (kind === "mindmap") return api.CreateMindMap(folder, name);
    return api.CreateFolder(folder, name.trim());
  };

  const create = async (kind, inside) => {
    const folder = inside !== undefined ? inside : targetFolder();
    const title = { drawing: T.drawingNamePrompt, mindmap: T.mindMapNamePrompt, folder: T.folderNamePrompt }[kind];
    const path = await askName(title, "", (name) => createItem(kind, folder, name));
    if (path === null) return;
    if (folder) setExpanded((prev) => new Set([...prev, folder, ...ancestors(folder)]));
    await refreshTree();
    if (kind === "folder") reveal(path);
    else await openFile(path);
  };

  // Shows an item in the tree. The highlight stays on the open document
  // (it marks what the editor shows); with none open it goes to the item.
  const reveal = (path) => {
    setExpanded((prev) => new Set([...prev, ...ancestors(path)]));
    setSelected(docRef.current ? docRef.current.path : path);
  };

  const rename = async (node) => {
    await askName(T.renamePrompt, node.name, async (name) => {
      if (name === node.name) return node.path;
      await flushInside(node.path);
      const newPath = await asOwnMove(node.path, () => api.Rename(node.path, name));
      followMove(node.path, newPath);
      await refreshTree();
      return newPath;
    }, { selectStem: !node.dir });
  };

  // Runs a rename, move or trash of path by this page.
  const asOwnMove = async (path, op) => {
    ownMoves.current.add(path);
    try {
      return await op();
    } finally {
      // Notices are handled a moment after they come; so is the end of the move.
      setTimeout(() => ownMoves.current.delete(path), 0);
    }
  };

  const move = async (path, folder) => {
    try {
      await flushInside(path);
      const newPath = await asOwnMove(path, () => api.Move(path, folder));
      followMove(path, newPath);
      if (folder) setExpanded((prev) => new Set([...prev, folder]));
      await refreshTree();
    } catch (err) {
      fail(err);
    }
  };

  const trash = async (node, { confirmFirst = false } = {}) => {
    if (confirmFirst && !(await confirm(T.moveToTrash, T.confirmTrash(node.name)))) return;
    try {
      // Unsaved changes are stored first so the trash holds the latest version.
      await flushInside(node.path);
      await asOwnMove(node.path, () => api.Trash(node.path));
      for (const [path, saver] of [...savers.current]) {
        if (isInside(path, node.path) && !saver.pending) {
          saver.close();
          savers.current.delete(path);
        }
      }
      const open = docRef.current && isInside(docRef.current.path, node.path) ? docRef.current.path : null;
      if (open) setDoc(null);
      setSelected((s) => (isInside(s, node.path) ? (open ? "" : docRef.current?.path || "") : s));
      await refreshTree();
      toasts.show(T.movedToTrash, "info", {
        detail: node.path,
        action: { label: T.undo, run: () => undoTrash(node.path, open) },
      });
    } catch (err) {
      fail(err);
    }
  };

  // Takes the item back out of the trash; a document that was open opens again.
  const undoTrash = async (path, wasOpen) => {
    try {
      const entry = trashedEntry(await api.ListTrash(), path);
      if (!entry) throw new Error(T.undoGone);
      const restored = await api.RestoreTrash(entry.id);
      await restoredItem(restored, entry.dir, wasOpen ? rebase(wasOpen, path, restored) : null);
    } catch (err) {
      fail(err);
    }
  };

  // After a restore: the tree shows the item; a file opens when nothing else
  // is open (or it was the open one), so highlight and editor agree.
  const restoredItem = async (path, dir, reopen = null) => {
    await refreshTree();
    if (reopen || (!dir && !docRef.current)) await openFile(reopen || path);
    else reveal(path);
  };

  const moveTo = async (node) => {
    const targets = folderPaths(tree).filter((f) => canMove(node.path, f));
    const folder = await choose(T.moveTo, node.path, T.ok, T.cancel, {
      options: targets.map((f) => ({ value: f, label: f || T.vaultRoot })),
    });
    if (folder === false || folder === null || folder === undefined) return;
    await move(node.path, folder);
  };

  const importDrawings = async () => {
    try {
      const paths = await api.ImportDrawingsDialog(targetFolder());
      if (!paths || paths.length === 0) return;
      toasts.show(T.imported(paths.length));
      await refreshTree();
      await openFile(paths[0]);
    } catch (err) {
      fail(err);
      refreshTree();
    }
  };

  // ---- library ----

  const saveLibraryNow = async () => {
    if (!libraryTimer.current) return;
    clearTimeout(libraryTimer.current.timer);
    const items = libraryTimer.current.items;
    libraryTimer.current = null;
    try {
      await api.SaveActiveLibrary(JSON.stringify(items));
    } catch (err) {
      fail(err);
    }
  };

  const libraryChanged = (items) => {
    setLibraryItems(items);
    if (libraryTimer.current) clearTimeout(libraryTimer.current.timer);
    libraryTimer.current = { items, timer: setTimeout(saveLibraryNow, LIBRARY_SAVE_DELAY_MS) };
  };

  const loadLibraryItems = (items) => {
    const merged = mergeLibraryItems(libraryItems || [], items);
    libraryChanged(merged);
    if (excalidrawApi.current) excalidrawApi.current.updateLibrary({ libraryItems: merged, merge: false });
  };

  // ---- stale choice ----

  const keepMine = async () => {
    const saver = currentSaver;
    const conflict = await saver.keepMine();
    if (conflict) toasts.show(T.conflictKept(conflict));
    // A choice still open says why in its own dialog.
    if (saver.state !== "saved" && saver.state !== "stale" && saver.error) {
      toasts.fail(saver.error, { key: saveToastKey(saver.path) });
    }
    refreshTree();
  };

  const reloadTheirs = async () => {
    try {
      const content = await currentSaver.reloadTheirs();
      setDoc({ ...doc, content, key: docKey(doc.path) });
    } catch (err) {
      fail(err);
    }
  };

  // ---- version history ----

  // Shows an earlier version read-only. The editor goes away meanwhile, so
  // its latest content is handed to the saver first.
  const showPreview = async (item) => {
    const current = docRef.current;
    if (!current) return false;
    if (commitRef.current) commitRef.current();
    setHistoryBusy(true);
    try {
      const version = await api.ReadHistory(current.path, item.id);
      setPreview({ path: current.path, id: item.id, time: item.time, content: version.data, key: `${current.path}@${item.id}` });
      return true;
    } catch (err) {
      fail(err);
      return false;
    } finally {
      setHistoryBusy(false);
    }
  };

  // Back to the document as it is now, with what was edited before the preview.
  const leavePreview = () => {
    setPreview(null);
    setDoc((d) => {
      const saver = d && saverFor(d.path);
      return saver ? { ...d, content: saver.content, key: docKey(d.path) } : d;
    });
  };

  // Makes an earlier version the current one. It is shown read-only during
  // the restore, so that nothing is drawn into the version being replaced.
  const restoreVersion = async (item) => {
    const saver = currentSaver;
    if (!saver) return;
    if (!(preview && preview.id === item.id) && !(await showPreview(item))) return;
    setHistoryBusy(true);
    try {
      const content = await saver.restoreVersion(() => api.RestoreHistory(saver.path, item.id));
      setPreview(null);
      setDoc((d) => (d && d.path === saver.path ? { ...d, content, key: docKey(d.path) } : d));
      toasts.show(T.restoredVersion(formatTime(item.time)));
    } catch (err) {
      fail(err);
    } finally {
      setHistoryBusy(false);
    }
  };

  // ---- changes made elsewhere ----

  // The native side follows the files of the open documents.
  useEffect(() => {
    const { list, changed } = watchList([...savers.current.keys()], watched.current);
    if (!changed) return;
    watched.current = list;
    api.WatchFiles(list).catch(watchFailed);
  });
  useEffect(() => () => {
    watched.current = null;
    api.WatchFiles([]).catch(watchFailed);
  }, []);

  const fileChanged = async (change) => {
    const saver = saverFor(change.path);
    if (!saver) return;
    if (change.removed) {
      if (![...ownMoves.current].some((p) => isInside(change.path, p))) toasts.show(T.removedElsewhere(change.path), "error");
      return;
    }
    const shown = docRef.current && docRef.current.path === saver.path;
    if (shown && commitRef.current) commitRef.current(); // the editor's latest strokes count as edits
    try {
      const content = await saver.changedElsewhere(change.fingerprint);
      if (content === null) return;
      setDoc((d) => (d && d.path === saver.path ? { ...d, content, key: docKey(d.path) } : d));
      toasts.show(T.loadedElsewhere(saver.path));
    } catch (err) {
      fail(err);
    }
  };

  const changesArrived = (notice) => {
    const { tree: treeChanged, files } = readNotice(notice);
    if (treeChanged) {
      refreshTree();
      offlineTreeChanged();
    }
    files.forEach(fileChanged);
  };
  const changesRef = useRef(changesArrived);
  changesRef.current = changesArrived;
  // The native side calls this when files changed on disk; it returns at
  // once and the work follows.
  useEffect(() => {
    window.__vellumixChanges = (notice) => {
      setTimeout(() => changesRef.current(notice), 0);
    };
    return () => {
      delete window.__vellumixChanges;
    };
  }, []);

  const stale = currentSaver && currentSaver.state === "stale";
  const previewing = preview && doc && preview.path === doc.path ? preview : null;

  return (
    <div className="notebook">
      <nav className="sidebar">
        <div className="vault-name" title={names.full}>
          <div className="vault-title">
            {state.isRemote && <span className="badge remote">{T.remoteBadge}</span>}
            <span>{names.name}</span>
          </div>
          {names.server && (
            <div className="vault-server">
              {names.server}
              {offline && <span className="offline-mark"> · {T.offlineMark}</span>}
              {refreshing && <span role="status"> · {T.treeRefreshing}</span>}
            </div>
          )}
        </div>
        <div className="toolbar">
          <button onClick={() => create("drawing")}>{T.newDrawing}</button>
          <button onClick={() => create("mindmap")}>{T.newMindMap}</button>
          <button onClick={() => create("folder")}>{T.newFolder}</button>
          <button onClick={importDrawings}>{T.importDrawings}</button>
        </div>
        <Sidebar
          tree={tree}
          expanded={expanded}
          onToggle={(p) => setExpanded((prev) => {
            const next = new Set(prev);
            if (next.has(p)) next.delete(p);
            else next.add(p);
            return next;
          })}
          selected={selected}
          onSelect={setSelected}
          onOpen={openFile}
          onRename={rename}
          onTrash={trash}
          onMove={move}
          onMoveTo={moveTo}
          onCreate={create}
          onReveal={state.isRemote ? null : () => api.RevealVault().catch(fail)}
        />
        <div className="toolbar bottom">
          <button onClick={() => setPanel(panel === "trash" ? null : "trash")}>{T.trash}</button>
          <button onClick={() => setPanel(panel === "library" ? null : "library")}>{T.library}</button>
          {!state.isRemote && <button onClick={() => api.RevealVault().catch(fail)}>{T.reveal}</button>}
          <button onClick={switchVault}>{T.switchVault}</button>
        </div>
      </nav>
      <main className="editor">
        {offline && <div className="offline-bar" role="status">{T.offlineBanner}</div>}
        {doc ? (
          <>
            <div className="editor-bar">
              <span className="doc-path">{doc.path}</span>
              <span className="row">
                {currentSaver && (
                  <SaveState saver={currentSaver} />
                )}
                <button className="small" aria-pressed={panel === "history"}
                  onClick={() => setPanel(panel === "history" ? null : "history")}>{T.history}</button>
              </span>
            </div>
            {previewing && (
              <div className="preview-bar" role="status">
                <span>{T.previewing(formatTime(previewing.time))}</span>
                <span className="row">
                  <button className="primary" disabled={historyBusy}
                    onClick={() => restoreVersion(previewing)}>{T.restoreVersion}</button>
                  <button disabled={historyBusy} onClick={leavePreview}>{T.backToCurrent}</button>
                </span>
              </div>
            )}
            <Suspense fallback={null}>
            {previewing && doc.kind === "drawing" && libraryItems !== null && (
              <ExcalidrawEditor
                key={previewing.key}
                doc={previewing}
                libraryItems={libraryItems}
                onLibraryChange={() => {}}
                apiRef={previewApi}
                readOnly
              />
            )}
            {previewing && doc.kind === "mindmap" && (
              <MindMapEditor key={previewing.key} doc={previewing} readOnly />
            )}
            {!previewing && doc.kind === "drawing" && currentSaver && libraryItems !== null && (
              <ExcalidrawEditor
                key={doc.key}
                doc={doc}
                saver={currentSaver}
                libraryItems={libraryItems}
                onLibraryChange={libraryChanged}
                apiRef={excalidrawApi}
                commitRef={commitRef}
              />
            )}
            {!previewing && doc.kind === "mindmap" && currentSaver && (
              <MindMapEditor key={doc.key} doc={doc} saver={currentSaver} commitRef={commitRef} />
            )}
            </Suspense>
          </>
        ) : (
          <div className="center-message muted">{T.noFileOpen}</div>
        )}
      </main>
      {panel === "history" && (
        <HistoryPanel
          path={doc ? doc.path : ""}
          version={currentSaver ? currentSaver.fingerprint : ""}
          previewId={previewing ? previewing.id : null}
          busy={historyBusy}
          onPreview={showPreview}
          onRestore={restoreVersion}
          onClose={() => setPanel(null)}
        />
      )}
      {panel === "trash" && (
        <TrashPanel toasts={toasts} confirm={confirm} onChanged={refreshTree}
          onRestored={(path, item) => restoredItem(path, item.dir)} onClose={() => setPanel(null)} />
      )}
      {panel === "library" && (
        <LibraryPanel
          toasts={toasts}
          confirm={confirm}
          prompt={prompt}
          libraryItems={libraryItems}
          onLoadItems={loadLibraryItems}
          onClose={() => setPanel(null)}
        />
      )}
      {stale && !modal && !leaveModal && (
        <Modal
          title={T.staleTitle}
          body={<StaleReason error={currentSaver.error} />}
          actions={[
            { label: T.keepMine, hint: T.keepMineHint, primary: true, run: keepMine },
            { label: T.reloadTheirs, hint: T.reloadTheirsHint, run: reloadTheirs },
          ]}
        />
      )}
      {/* The question about leaving answers the keys alone. */}
      {!leaveModal && modal}
      {leaveModal}
    </div>
  );
}

// The stale choice's text: why the save stopped, in plain words, with the
// native text beneath.
function StaleReason({ error }) {
  const why = explain(error);
  return (
    <p>
      {T.staleBody}
      <br />
      <span className="muted">{why.text}</span>
      {why.detail && <span className="muted small detail-line">{T.details}：{why.detail}</span>}
    </p>
  );
}

function SaveState({ saver }) {
  if (saver.keptLocally) {
    return (
      <span className="save-state kept" title={saver.error}>
        {T.keptLocally}
      </span>
    );
  }
  const why = saver.state === "failed" && saver.error ? explain(saver.error) : null;
  return (
    <span className={`save-state ${saver.state}`} title={why ? why.detail || why.text : undefined}>
      {T.state[saver.state]}
      {why ? `：${why.text}` : ""}
    </span>
  );
}
