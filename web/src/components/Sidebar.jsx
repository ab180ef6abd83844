import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { T } from "../texts.js";
import { canMove, kindOf, rowWindow, visibleRows } from "../tree.js";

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

// The vault's tree: click to open or expand, drag onto a folder to move.
// Only the rows in view are rendered, as a vault may hold thousands.
export default function Sidebar({ tree, expanded, onToggle, selected, onSelect, onOpen, onRename, onTrash, onMove }) {
  const [dropTarget, setDropTarget] = useState(null);
  const [viewRef, view] = useViewport();
  const rows = useMemo(() => visibleRows(tree, expanded), [tree, expanded]);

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
    const isOpen = expanded.has(node.path);
    const kind = node.dir ? "folder" : kindOf(node.name);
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
          onClick={() => {
            onSelect(node.path);
            if (node.dir) onToggle(node.path);
            else onOpen(node.path);
          }}
          {...(node.dir ? dropProps(node.path) : {})}
          title={node.path}
        >
          <span className={`icon ${kind}`}>{node.dir ? (isOpen ? ICON.open : ICON.folder) : ICON[kind] || ICON.other}</span>
          <span className="name">{node.name}</span>
          <span className="row-actions">
            <button title={T.rename} onClick={(e) => (e.stopPropagation(), onRename(node))}>{T.renameShort}</button>
            <button title={T.moveToTrash} onClick={(e) => (e.stopPropagation(), onTrash(node))}>{T.trashShort}</button>
          </span>
        </div>
      </li>
    );
  };

  if (!tree) return <div className="sidebar-tree" ref={viewRef} />;
  const { first, last } = rowWindow(rows.length, ROW_HEIGHT, view.top, view.height);
  // The rows above and below the rendered ones keep their room as padding,
  // so the scroll bar and drop targets stay where they would be.
  const room = { paddingTop: first * ROW_HEIGHT, paddingBottom: (rows.length - last) * ROW_HEIGHT };
  return (
    <div className={`sidebar-tree ${dropTarget === "" ? "drop" : ""}`} ref={viewRef} {...dropProps("")}>
      {rows.length === 0 ? (
        <p className="muted pad">{T.emptyVault}</p>
      ) : (
        <ul style={room}>{rows.slice(first, last).map(row)}</ul>
      )}
    </div>
  );
}
