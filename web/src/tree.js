// Vault-relative path helpers and tree look-ups for the sidebar.

export function joinPath(dir, name) {
  const d = (dir || "").replace(/^\/+|\/+$/g, "");
  return d ? `${d}/${name}` : name;
}

export function parentOf(path) {
  const p = (path || "").replace(/^\/+|\/+$/g, "");
  const i = p.lastIndexOf("/");
  return i < 0 ? "" : p.slice(0, i);
}

export function baseName(path) {
  const p = (path || "").replace(/\/+$/g, "");
  return p.slice(p.lastIndexOf("/") + 1);
}

// True when path is dir itself or lies below it.
export function isInside(path, dir) {
  if (dir === "") return true;
  return path === dir || path.startsWith(`${dir}/`);
}

// The path after the item at oldPath moved to newPath (paths inside a moved
// folder follow it).
export function rebase(path, oldPath, newPath) {
  if (path === oldPath) return newPath;
  if (path.startsWith(`${oldPath}/`)) return newPath + path.slice(oldPath.length);
  return path;
}

// Whether dragging the item at path onto folder target is a real move.
export function canMove(path, target) {
  if (path === "") return false;
  if (parentOf(path) === target) return false; // already there
  return !isInside(target, path); // not into itself or its own sub-folder
}

export function kindOf(name) {
  const n = name.toLowerCase();
  if (n.endsWith(".excalidraw")) return "drawing";
  if (n.endsWith(".mindmap") || n.endsWith(".smm")) return "mindmap";
  return "other";
}

export function findNode(root, path) {
  if (!root) return null;
  if (root.path === path) return root;
  for (const child of root.children || []) {
    if (child.path === path || isInside(path, child.path)) {
      const hit = findNode(child, path);
      if (hit) return hit;
    }
  }
  return null;
}

// The folders of the tree, root ("") first, for "move to".
export function folderPaths(root) {
  const out = [""];
  const walk = (n) => (n.children || []).forEach((c) => c.dir && (out.push(c.path), walk(c)));
  if (root) walk(root);
  return out;
}

// The folders that must be expanded for path to show.
export function ancestors(path) {
  const out = [];
  let p = parentOf(path);
  while (p !== "") {
    out.unshift(p);
    p = parentOf(p);
  }
  return out;
}

// The rows the sidebar shows, in order: every node whose folders are all
// expanded, with its depth below the vault. Collapsed folders are not
// walked, so a large vault costs only what is open.
export function visibleRows(root, expanded) {
  const rows = [];
  const walk = (nodes, depth) => {
    for (const node of nodes) {
      rows.push({ node, depth });
      if (node.dir && node.children && expanded.has(node.path)) walk(node.children, depth + 1);
    }
  };
  walk(root?.children || [], 0);
  return rows;
}

// Which of count rows of rowHeight pixels to render for a view of
// viewHeight pixels scrolled to scrollTop: those in view and `margin` more
// either side, so that scrolling shows no gap before the next render.
export function rowWindow(count, rowHeight, scrollTop, viewHeight, margin = 20) {
  const top = Math.max(0, scrollTop);
  const first = Math.min(count, Math.max(0, Math.floor(top / rowHeight) - margin));
  const last = Math.min(count, Math.ceil((top + Math.max(0, viewHeight)) / rowHeight) + margin);
  return { first, last: Math.max(first, last) };
}

// How names compare in the filter box: letter case and width ignored, so
// "Ａ" finds "a" and "PLAN" finds "plan"; Chinese compares as it is.
export function foldName(text) {
  return (text || "").normalize("NFKC").toLocaleLowerCase();
}

// The tree narrowed to the items whose name holds query, with the folders
// above them (a matching folder keeps all it holds). Gives { tree, open }:
// the narrowed tree, or null when nothing matches, and the folders to show
// open. An empty query gives the tree unchanged.
export function filterTree(root, query) {
  const q = foldName(query).trim();
  if (!root || !q) return { tree: root, open: [] };
  const open = [];
  const walk = (node) => {
    if (foldName(node.name).includes(q)) return node;
    if (!node.dir) return null;
    const kept = (node.children || []).map(walk).filter(Boolean);
    if (kept.length === 0) return null;
    open.push(node.path);
    return { ...node, children: kept };
  };
  const kept = (root.children || []).map(walk).filter(Boolean);
  if (kept.length === 0) return { tree: null, open: [] };
  return { tree: { ...root, children: kept }, open };
}

// Where a navigation key takes the selection in the sidebar. Gives
// { select, toggle } (either may be missing): the row to select and the
// folder to open or close.
export function navigate(rows, selected, key, expanded) {
  if (rows.length === 0) return {};
  const i = rows.findIndex((r) => r.node.path === selected);
  if (i < 0) return { select: rows[0].node.path };
  const { node, depth } = rows[i];
  switch (key) {
    case "ArrowDown":
      return { select: rows[Math.min(i + 1, rows.length - 1)].node.path };
    case "ArrowUp":
      return { select: rows[Math.max(i - 1, 0)].node.path };
    case "Home":
      return { select: rows[0].node.path };
    case "End":
      return { select: rows[rows.length - 1].node.path };
    case "ArrowRight":
      if (!node.dir) return {};
      if (!expanded.has(node.path)) return { toggle: node.path };
      return node.children && node.children.length ? { select: node.children[0].path } : {};
    case "ArrowLeft": {
      if (node.dir && expanded.has(node.path)) return { toggle: node.path };
      for (let j = i - 1; j >= 0; j--) if (rows[j].depth < depth) return { select: rows[j].node.path };
      return {};
    }
    default:
      return {};
  }
}
