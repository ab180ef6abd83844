import { Suspense, lazy, useCallback, useEffect, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { DocSaver, flushAll } from "../saver.js";
import { ancestors, isInside, kindOf, parentOf, rebase } from "../tree.js";
import { mergeLibraryItems, parseLibraryItems } from "../library.js";
import Sidebar from "./Sidebar.jsx";
import TrashPanel from "./TrashPanel.jsx";
import LibraryPanel from "./LibraryPanel.jsx";
import { Modal, useConfirm, usePrompt } from "./Modal.jsx";

// The editors are most of the page's code: each is fetched when a document
// of its kind first opens, so the chooser and the tree show without them.
const ExcalidrawEditor = lazy(() => import("./ExcalidrawEditor.jsx"));
const MindMapEditor = lazy(() => import("./MindMapEditor.jsx"));

const LIBRARY_SAVE_DELAY_MS = 1000;

// The large window: the vault's tree beside the open drawing or mind map.
export default function Notebook({ state, toasts }) {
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

  // Every pending change is saved before the window may close.
  useEffect(() => {
    window.__vellumixFlush = async () => {
      // Let input that is still being handled reach the editor first.
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (commitRef.current) commitRef.current();
      await saveLibraryNow();
      return flushAll([...savers.current.values()]);
    };
    return () => {
      delete window.__vellumixFlush;
    };
  });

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

  const create = async (kind) => {
    const folder = targetFolder();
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

  const trash = async (node) => {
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
          {state.vault.split("/").pop() || state.vault}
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
        />
        <div className="toolbar bottom">
          <button onClick={() => setPanel(panel === "trash" ? null : "trash")}>{T.trash}</button>
          <button onClick={() => setPanel(panel === "library" ? null : "library")}>{T.library}</button>
          <button onClick={() => api.RevealVault().catch(fail)}>{T.reveal}</button>
        </div>
      </nav>
      <main className="editor">
        {doc ? (
          <>
            <div className="editor-bar">
              <span className="doc-path">{doc.path}</span>
              {currentSaver && (
                <span className={`save-state ${currentSaver.state}`} title={currentSaver.error}>
                  {T.state[currentSaver.state]}
                  {currentSaver.state === "failed" && currentSaver.error ? `：${currentSaver.error}` : ""}
                </span>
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
