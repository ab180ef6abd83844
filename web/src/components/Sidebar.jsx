import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { T } from "../texts.js";
import { canMove, filterTree, kindOf, navigate, rowWindow, visibleRows } from "../tree.js";
import { nameParts } from "../names.js";

// Plain glyphs that every CJK font has, so no icon shows as an empty box.
const ICON = { drawing: "◇", mindmap: "◎", folder: "▸", open: "▾", other: "·" };

// Every row has this height, so that only the rows in view need rendering.
const ROW_HEIGHT = 26;

// The visible part of the tree's element: its scroll position and height,
// kept up to date as it scrolls and resizes.
function useViewport() {
  const ref = useRef(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const update = () => setView({ top: el.scrollTop, height: el.clientHeight });
    update();
    el.addEventListener("scroll", update, { passive: true });
    const resize = new ResizeObserver(update);
    resize.observe(el);
    return () => {
      el.removeEventListener("scroll", update);
      resize.disconnect();
    };
  }, []);
  return [ref, view];
}

// The vault's tree: click to open or expand, drag onto a folder to move, a
// menu on each item, a filter box, and the keyboard (arrows, Enter opens, F2
// renames, Delete trashes). Only the rows in view are rendered, as a vault
// may hold thousands.
export default function Sidebar({
  tree, expanded, onToggle, selected, onSelect, onOpen, onRename, onTrash, onMove, onMoveTo, onCreate, onReveal,
}) {
  const [dropTarget, setDropTarget] = useState(null);
  const [query, setQuery] = useState("");
  const [menu, setMenu] = useState(null); // { node, x, y }
  const [viewRef, view] = useViewport();

  const filtered = useMemo(() => filterTree(tree, query), [tree, query]);
  const shown = filtered.tree;
  const open = useMemo(() => new Set([...expanded, ...filtered.open]), [expanded, filtered]);
  const rows = useMemo(() => visibleRows(shown, open), [shown, open]);

  useEffect(() => {
    if (!menu) return undefined;
    const close = () => setMenu(null);
    window.addEventListener("mousedown", close);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("mousedown", close);
      window.removeEventListener("blur", close);
    };
  }, [menu]);

  useEffect(() => {
    // The selected row stays in view while the keys move it (it may not be
    // rendered yet: only the rows in view are).
    const el = viewRef.current;
    const i = rows.findIndex((r) => r.node.path === selected);
    if (!el || i < 0) return;
    const top = i * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
    // Only when the selection moves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected]);

  const activate = (node) => {
    onSelect(node.path);
    if (node.dir) onToggle(node.path);
    else onOpen(node.path);
  };

  const onKeyDown = (e) => {
    if (e.target !== e.currentTarget) return;
    const row = rows.find((r) => r.node.path === selected);
    if (e.key === "Enter" && row) {
      activate(row.node);
    } else if (e.key === "F2" && row) {
      onRename(row.node);
    } else if (e.key === "Delete" && row) {
      onTrash(row.node, { confirmFirst: true });
    } else if (e.key === "Escape" && query) {
      setQuery("");
    } else {
      const step = navigate(rows, selected, e.key, open);
      if (!step.select && !step.toggle) return;
      if (step.select) onSelect(step.select);
      if (step.toggle) onToggle(step.toggle);
    }
    e.preventDefault();
  };

  const menuItems = (node) => {
    const items = [];
    if (node.dir) {
      items.push({ label: T.labelled(T.newInside, T.newDrawing), run: () => onCreate("drawing", node.path) });
      items.push({ label: T.labelled(T.newInside, T.newMindMap), run: () => onCreate("mindmap", node.path) });
      items.push({ label: T.labelled(T.newInside, T.newFolder), run: () => onCreate("folder", node.path) });
    } else {
      items.push({ label: T.openItem, run: () => onOpen(node.path) });
    }
    items.push({ label: T.rename, run: () => onRename(node) });
    items.push({ label: T.moveTo, run: () => onMoveTo(node) });
    items.push({ label: T.moveToTrash, run: () => onTrash(node) });
    if (onReveal) items.push({ label: T.reveal, run: () => onReveal(node) });
    return items;
  };

  const dropProps = (folder) => ({
    onDragOver: (e) => {
      const from = e.dataTransfer.types.includes("text/x-vellumix-path");
      if (from) {
        e.preventDefault();
        e.stopPropagation();
        setDropTarget(folder);
      }
    },
    onDragLeave: () => setDropTarget((t) => (t === folder ? null : t)),
    onDrop: (e) => {
      e.preventDefault();
      e.stopPropagation();
      setDropTarget(null);
      const path = e.dataTransfer.getData("text/x-vellumix-path");
      if (path && canMove(path, folder)) onMove(path, folder);
    },
  });

  const row = ({ node, depth }) => {
    const isOpen = open.has(node.path);
    const kind = node.dir ? "folder" : kindOf(node.name);
    const { head, tail } = nameParts(node.name);
    return (
      <li key={node.path}>
        <div
          className={`tree-row ${selected === node.path ? "selected" : ""} ${dropTarget === node.path ? "drop" : ""}`}
          style={{ paddingLeft: 8 + depth * 14, height: ROW_HEIGHT }}
          draggable
          onDragStart={(e) => {
            e.dataTransfer.setData("text/x-vellumix-path", node.path);
            e.dataTransfer.effectAllowed = "move";
          }}
          onClick={() => activate(node)}
          onContextMenu={(e) => {
            e.preventDefault();
            onSelect(node.path);
            setMenu({ node, x: e.clientX, y: e.clientY });
          }}
          {...(node.dir ? dropProps(node.path) : {})}
          title={node.path}
        >
          <span className={`icon ${kind}`}>{node.dir ? (isOpen ? ICON.open : ICON.folder) : ICON[kind] || ICON.other}</span>
          <span className="name" title={node.name}>
            <span className="name-head">{head}</span>
            {tail && <span className="name-tail">{tail}</span>}
          </span>
          <span className="row-actions">
            <button onClick={(e) => (e.stopPropagation(), onRename(node))}>{T.rename}</button>
            <button onClick={(e) => (e.stopPropagation(), onTrash(node))}>{T.moveToTrash}</button>
          </span>
        </div>
      </li>
    );
  };

  const { first, last } = rowWindow(rows.length, ROW_HEIGHT, view.top, view.height);
  // The rows above and below the rendered ones keep their room as padding,
  // so the scroll bar and drop targets stay where they would be.
  const room = { paddingTop: first * ROW_HEIGHT, paddingBottom: (rows.length - last) * ROW_HEIGHT };
  let body = null;
  if (tree && !shown) body = <p className="muted pad">{T.noMatch}</p>;
  else if (tree && rows.length === 0) body = <p className="muted pad">{T.emptyVault}</p>;
  else if (tree) body = <ul role="tree" style={room}>{rows.slice(first, last).map(row)}</ul>;
  // One shape whether or not the tree has arrived, so the viewport keeps
  // watching the same element.
  return (
    <>
      <div className="filter">
        <input type="search" value={query} placeholder={T.filterPlaceholder} aria-label={T.filterPlaceholder}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" && viewRef.current) {
              e.preventDefault();
              viewRef.current.focus();
              if (rows.length) onSelect(rows[0].node.path);
            }
            if (e.key === "Escape") setQuery("");
          }} />
      </div>
      <div ref={viewRef} tabIndex={0} onKeyDown={onKeyDown}
        className={`sidebar-tree ${dropTarget === "" ? "drop" : ""}`} {...(tree ? dropProps("") : {})}>
        {body}
      </div>
      {menu && (
        <ul className="context-menu" role="menu" style={{ left: menu.x, top: menu.y }}
          onMouseDown={(e) => e.stopPropagation()}>
          {menuItems(menu.node).map((item) => (
            <li key={item.label} role="menuitem" onClick={() => (setMenu(null), item.run())}>{item.label}</li>
          ))}
        </ul>
      )}
    </>
  );
}
