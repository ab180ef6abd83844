import { useState } from "react";
import { T } from "../texts.js";
import { canMove, kindOf } from "../tree.js";

// Plain glyphs that every CJK font has, so no icon shows as an empty box.
const ICON = { drawing: "◇", mindmap: "◎", folder: "▸", open: "▾", other: "·" };

// The vault's tree: click to open or expand, drag onto a folder to move.
export default function Sidebar({ tree, expanded, onToggle, selected, onSelect, onOpen, onRename, onTrash, onMove }) {
  const [dropTarget, setDropTarget] = useState(null);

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

  const row = (node, depth) => {
    const isOpen = expanded.has(node.path);
    const kind = node.dir ? "folder" : kindOf(node.name);
    return (
      <li key={node.path}>
        <div
          className={`tree-row ${selected === node.path ? "selected" : ""} ${dropTarget === node.path ? "drop" : ""}`}
          style={{ paddingLeft: 8 + depth * 14 }}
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
        {node.dir && isOpen && node.children && <ul>{node.children.map((c) => row(c, depth + 1))}</ul>}
      </li>
    );
  };

  if (!tree) return <div className="sidebar-tree" />;
  const children = tree.children || [];
  return (
    <div className={`sidebar-tree ${dropTarget === "" ? "drop" : ""}`} {...dropProps("")}>
      {children.length === 0 ? <p className="muted pad">{T.emptyVault}</p> : <ul>{children.map((c) => row(c, 0))}</ul>}
    </div>
  );
}
