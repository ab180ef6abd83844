import { T } from "../texts.js";
import Sidebar from "./Sidebar.jsx";

// The notebook's left column: the vault's name (and server), the toolbar,
// the tree, and the buttons for the side panels and for another vault.
export default function NotebookSidebar({
  names, isRemote, offline, refreshing, tree, selection, actions, onOpen, onReveal, onTogglePanel, onSwitch,
}) {
  return (
    <nav className="sidebar">
      <div className="vault-name" title={names.full}>
        <div className="vault-title">
          {isRemote && <span className="badge remote">{T.remoteBadge}</span>}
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
        <button onClick={() => actions.create("drawing")}>{T.newDrawing}</button>
        <button onClick={() => actions.create("mindmap")}>{T.newMindMap}</button>
        <button onClick={() => actions.create("folder")}>{T.newFolder}</button>
        <button onClick={actions.importDrawings}>{T.importDrawings}</button>
      </div>
      <Sidebar
        tree={tree}
        expanded={selection.expanded}
        onToggle={selection.toggle}
        selected={selection.selected}
        onSelect={selection.setSelected}
        onOpen={onOpen}
        onRename={actions.rename}
        onTrash={actions.trash}
        onMove={actions.move}
        onMoveTo={actions.moveTo}
        onCreate={actions.create}
        onReveal={onReveal}
      />
      <div className="toolbar bottom">
        <button onClick={() => onTogglePanel("trash")}>{T.trash}</button>
        <button onClick={() => onTogglePanel("library")}>{T.library}</button>
        {onReveal && <button onClick={onReveal}>{T.reveal}</button>}
        <button onClick={onSwitch}>{T.switchVault}</button>
      </div>
    </nav>
  );
}
