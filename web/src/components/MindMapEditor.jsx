import { useEffect, useRef, useState } from "react";
import MindMap from "simple-mind-map";
import { T } from "../texts.js";

// A mind map file holds root, theme, layout and view, as the editor gives them.
// readOnly: an earlier version shown without editing; nothing goes to a saver.
export default function MindMapEditor({ doc, saver, commitRef, readOnly = false }) {
  const host = useRef(null);
  const editor = useRef(null);
  const [help, setHelp] = useState(false);
  const [active, setActive] = useState([]); // the selected nodes
  const [history, setHistory] = useState({ back: false, forward: false });

  useEffect(() => {
    const data = JSON.parse(doc.content);
    const theme = data.theme || {};
    const mindMap = new MindMap({
      el: host.current,
      data: data.root,
      layout: data.layout || "logicalStructure",
      theme: theme.template || "classic4",
      themeConfig: theme.config || {},
      viewData: data.view || null,
      readonly: readOnly,
    });
    editor.current = mindMap;
    // The map's drawing keeps the size it started with: a side panel that
    // opens would otherwise lie under it and get no clicks.
    const resize = new ResizeObserver(() => mindMap.resize());
    resize.observe(host.current);
    const dispose = () => {
      resize.disconnect();
      editor.current = null;
      mindMap.destroy();
    };
    if (readOnly) return dispose;
    let timer = null;
    let dirty = false;
    const commit = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      if (!dirty) return;
      dirty = false;
      saver.update(JSON.stringify(mindMap.getData(true)));
    };
    const changed = () => {
      dirty = true;
      if (timer) clearTimeout(timer);
      timer = setTimeout(commit, 250);
    };
    // The root is selected once the map is drawn, so the toolbar works at
    // once (a selection is not part of the saved map).
    const selectRoot = () => {
      mindMap.off("node_tree_render_end", selectRoot);
      const root = mindMap.renderer && mindMap.renderer.root;
      if (root && mindMap.renderer.activeNodeList.length === 0) root.active();
    };
    mindMap.on("node_tree_render_end", selectRoot);
    mindMap.on("data_change", changed);
    mindMap.on("view_data_change", changed);
    mindMap.on("node_active", (_node, list) => setActive([...(list || [])]));
    mindMap.on("back_forward", (index, length) => setHistory({ back: index > 0, forward: index < length - 1 }));
    commitRef.current = commit;
    return () => {
      commit();
      if (commitRef.current === commit) commitRef.current = null;
      dispose();
    };
    // One editor per opened document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.key]);

  const exec = (...cmd) => editor.current && editor.current.execCommand(...cmd);
  const selected = active.length > 0;
  const isRoot = selected && active.every((n) => n.isRoot);
  const tools = [
    { label: T.mindAddChild, key: "Tab", run: () => exec("INSERT_CHILD_NODE"), disabled: !selected },
    { label: T.mindAddSibling, key: "Enter", run: () => exec("INSERT_NODE"), disabled: !selected || isRoot },
    { label: T.mindDelete, key: "Delete", run: () => exec("REMOVE_NODE"), disabled: !selected || isRoot },
    { label: T.mindUndo, key: "Ctrl+Z", run: () => exec("BACK"), disabled: !history.back },
    { label: T.mindRedo, key: "Ctrl+Y", run: () => exec("FORWARD"), disabled: !history.forward },
    { label: T.mindCentre, key: "Ctrl+Enter", view: true, run: () => editor.current && editor.current.renderer.setRootNodeCenter() },
  ];

  return (
    <div className="mindmap-wrap">
      <div className="mindmap-toolbar" role="toolbar">
        {(readOnly ? tools.filter((t) => t.view) : tools).map((t) => (
          // The toolbar must not take the selection away from the map.
          <button key={t.label} title={T.withShortcut(t.label, t.key)} disabled={t.disabled}
            onMouseDown={(e) => e.preventDefault()} onClick={t.run}>
            {t.label}
          </button>
        ))}
        <span className="spacer" />
        <button aria-expanded={help} onClick={() => setHelp((h) => !h)}>{T.mindHelp}</button>
        {help && (
          <div className="popover" role="dialog" aria-label={T.mindHelp}>
            <table>
              <tbody>
                {T.mindShortcuts.map(([keys, what]) => (
                  <tr key={keys}><td><kbd>{keys}</kbd></td><td>{what}</td></tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
      <div className="mindmap-host" ref={host} />
    </div>
  );
}
