import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { explain } from "../failures.js";
import { trashedEntry } from "../trashundo.js";
import { ancestors, canMove, findNode, folderPaths, isInside, parentOf, rebase } from "../tree.js";

// What the user does to the vault's items from the toolbar and the tree:
// create, import, rename, move, trash (with undo) and restore from the trash.
// Open documents are saved before their files change and follow them.
export function useTreeActions({ tree, refreshTree, selection, docs, asOwnMove, toasts, fail, dialogs }) {
  const { selected, setSelected, expand } = selection;
  const { docRef, openFile, followMove, flushInside } = docs;
  const { prompt, confirm, choose } = dialogs;

  // Where something new goes: the highlighted folder, or the folder of the
  // highlighted file.
  const targetFolder = () => {
    if (!selected) return "";
    const node = findNode(tree, selected);
    return node && node.dir ? selected : parentOf(selected);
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

  // Shows an item in the tree. The highlight stays on the open document
  // (it marks what the editor shows); with none open it goes to the item.
  const reveal = (path) => {
    expand(ancestors(path));
    setSelected(docRef.current ? docRef.current.path : path);
  };

  const create = async (kind, inside) => {
    const folder = inside !== undefined ? inside : targetFolder();
    const title = { drawing: T.drawingNamePrompt, mindmap: T.mindMapNamePrompt, folder: T.folderNamePrompt }[kind];
    const path = await askName(title, "", (name) => createItem(kind, folder, name));
    if (path === null) return;
    if (folder) expand([folder, ...ancestors(folder)]);
    await refreshTree();
    if (kind === "folder") reveal(path);
    else await openFile(path);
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

  const move = async (path, folder) => {
    try {
      await flushInside(path);
      const newPath = await asOwnMove(path, () => api.Move(path, folder));
      followMove(path, newPath);
      if (folder) expand([folder]);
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

  // After a restore: the tree shows the item; a file opens when nothing else
  // is open (or it was the open one), so highlight and editor agree.
  const restoredItem = async (path, dir, reopen = null) => {
    await refreshTree();
    if (reopen || (!dir && !docRef.current)) await openFile(reopen || path);
    else reveal(path);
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

  const trash = async (node, { confirmFirst = false } = {}) => {
    if (confirmFirst && !(await confirm(T.moveToTrash, T.confirmTrash(node.name)))) return;
    try {
      // Unsaved changes are stored first so the trash holds the latest version.
      await flushInside(node.path);
      await asOwnMove(node.path, () => api.Trash(node.path));
      const open = docs.trashed(node.path);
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

  return { create, rename, move, moveTo, trash, restoredItem, importDrawings };
}
