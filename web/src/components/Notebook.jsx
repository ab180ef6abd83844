import { Suspense, lazy, useCallback, useEffect, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { DocSaver, flushAll, flushForLeaving } from "../saver.js";
import { ancestors, baseName, canMove, isInside, kindOf, parentOf, rebase } from "../tree.js";
import { mergeLibraryItems, parseLibraryItems } from "../library.js";
import Sidebar from "./Sidebar.jsx";
import TrashPanel from "./TrashPanel.jsx";
import LibraryPanel from "./LibraryPanel.jsx";
import { Modal, useChoice, useConfirm, usePrompt } from "./Modal.jsx";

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

// How the vault is named to the user: the last folder of its location.
export function vaultLabel(state) {
  const v = (state.vault || "").replace(/\/+$/, "");
  return v.slice(v.lastIndexOf("/") + 1) || v;
}

// The large window: the vault's tree beside the open drawing or mind map.
export default function Notebook({ state, toasts, onSwitch }) {
  const [tree, setTree] = useState(null);
  const [expanded, setExpanded] = useState(() => new Set());
  const [selected, setSelected] = useState("");
  const [doc, setDoc] = useState(null); // { path, kind, content, key }
  const [, setTick] = useState(0);
  const [panel, setPanel] = useState(null); // "trash" | "library" | null
  const [modal, setModal] = useState(null);
  const [libraryItems, setLibraryItems] = useState(null);
  const savers = useRef(new Map()); // path -> DocSaver, every document with unsaved content
  const commitRef = useRef(null); // pushes the open editor's latest content to its saver
  const excalidrawApi = useRef(null);
  const libraryTimer = useRef(null);
  const prompt = usePrompt(setModal);
  const confirm = useConfirm(setModal);
  const choose = useChoice(setModal);
  // The user agreed to leave content that is kept on this computer only;
  // asked again only when something else is left unsaved.
  const leaveAgreed = useRef("");

  const fail = useCallback((err) => toasts.show(messageOf(err), "error"), [toasts]);

  const refreshTree = useCallback(async () => {
    try {
      setTree(await api.Tree());
    } catch (err) {
      fail(err);
    }
  }, [fail]);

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
    const yes = await choose(T.closeAnywayTitle, T.closeAnywayBody(kept), anywayLabel, T.keepOpen);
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

  // The window's title names the open file and the vault.
  const label = vaultLabel(state);
  useEffect(() => {
    const parts = [doc ? baseName(doc.path) : "", label, T.appName].filter(Boolean);
    document.title = parts.join(" - ");
  }, [doc, label]);
  useEffect(() => () => {
    document.title = T.appName;
  }, []);

  const switchVault = async () => {
    if (await flushForExit(T.leaveAnyway)) onSwitch();
    else toasts.show(T.switchBlocked, "error");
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
    let saver = saverFor(path);
    if (!saver) {
      let drawing;
      try {
        drawing = await api.Read(path);
      } catch (err) {
        toasts.show(`${T.cannotOpen}：${messageOf(err)}`, "error");
        return;
      }
      saver = new DocSaver({
        app: api,
        path,
        fingerprint: drawing.fingerprint,
        content: drawing.data,
        onChange: () => setTick((t) => t + 1),
        onUploaded: (s) => toasts.show(T.uploaded(s.path)),
      });
      savers.current.set(path, saver);
    }
    setSelected(path);
    setExpanded((prev) => new Set([...prev, ...ancestors(path)]));
    setDoc({ path, kind, content: saver.content, key: `${path}#${Date.now()}` });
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
    refreshTree();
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

  const create = async (kind, inside) => {
    const folder = inside !== undefined ? inside : targetFolder();
    const title = { drawing: T.drawingNamePrompt, mindmap: T.mindMapNamePrompt, folder: T.folderNamePrompt }[kind];
    const name = await prompt(title, "");
    if (name === null) return;
    try {
      let path;
      if (kind === "drawing") {
        const n = name.trim() || "未命名画作";
        path = await api.CreateDrawing(folder, n.toLowerCase().endsWith(".excalidraw") ? n : `${n}.excalidraw`);
      } else if (kind === "mindmap") {
        path = await api.CreateMindMap(folder, name);
      } else {
        path = await api.CreateFolder(folder, name.trim());
      }
      if (folder) setExpanded((prev) => new Set([...prev, folder, ...ancestors(folder)]));
      await refreshTree();
      if (kind === "folder") setSelected(path);
      else await openFile(path);
    } catch (err) {
      fail(err);
    }
  };

  const rename = async (node) => {
    const name = await prompt(T.renamePrompt, node.name, { selectStem: !node.dir });
    if (name === null || name === node.name) return;
    try {
      await flushInside(node.path);
      const newPath = await api.Rename(node.path, name);
      followMove(node.path, newPath);
      await refreshTree();
    } catch (err) {
      fail(err);
    }
  };

  const move = async (path, folder) => {
    try {
      await flushInside(path);
      const newPath = await api.Move(path, folder);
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
      await api.Trash(node.path);
      for (const [path, saver] of [...savers.current]) {
        if (isInside(path, node.path) && !saver.pending) {
          saver.close();
          savers.current.delete(path);
        }
      }
      if (doc && isInside(doc.path, node.path)) setDoc(null);
      await refreshTree();
    } catch (err) {
      fail(err);
    }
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
    if (saver.state !== "saved" && saver.error) toasts.show(saver.error, "error");
    refreshTree();
  };

  const reloadTheirs = async () => {
    try {
      const content = await currentSaver.reloadTheirs();
      setDoc({ ...doc, content, key: `${doc.path}#${Date.now()}` });
    } catch (err) {
      fail(err);
    }
  };

  const stale = currentSaver && currentSaver.state === "stale";

  return (
    <div className="notebook">
      <nav className="sidebar">
        <div className="vault-name" title={state.vault}>
          {state.isRemote && <span className="badge remote">{T.remoteBadge}</span>}
          <span>{state.isRemote ? state.vault : label}</span>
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
        {doc ? (
          <>
            <div className="editor-bar">
              <span className="doc-path">{doc.path}</span>
              {currentSaver && (
                <SaveState saver={currentSaver} />
              )}
            </div>
            <Suspense fallback={null}>
            {doc.kind === "drawing" && currentSaver && libraryItems !== null && (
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
            {doc.kind === "mindmap" && currentSaver && (
              <MindMapEditor key={doc.key} doc={doc} saver={currentSaver} commitRef={commitRef} />
            )}
            </Suspense>
          </>
        ) : (
          <div className="center-message muted">{T.noFileOpen}</div>
        )}
      </main>
      {panel === "trash" && <TrashPanel toasts={toasts} confirm={confirm} onChanged={refreshTree} onClose={() => setPanel(null)} />}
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
      {stale && !modal && (
        <Modal
          title={T.staleTitle}
          body={<p>{T.staleBody}<br /><span className="muted">{currentSaver.error}</span></p>}
          actions={[
            { label: T.keepMine, hint: T.keepMineHint, primary: true, run: keepMine },
            { label: T.reloadTheirs, hint: T.reloadTheirsHint, run: reloadTheirs },
          ]}
        />
      )}
      {modal}
    </div>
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
  return (
    <span className={`save-state ${saver.state}`} title={saver.error}>
      {T.state[saver.state]}
      {saver.state === "failed" && saver.error ? `：${saver.error}` : ""}
    </span>
  );
}
