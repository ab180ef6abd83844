import { useEffect, useRef } from "react";
import MindMap from "simple-mind-map";

// A mind map file holds root, theme, layout and view, as the editor gives them.
export default function MindMapEditor({ doc, saver, commitRef }) {
  const host = useRef(null);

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
    });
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
    mindMap.on("data_change", changed);
    mindMap.on("view_data_change", changed);
    commitRef.current = commit;
    return () => {
      commit();
      if (commitRef.current === commit) commitRef.current = null;
      mindMap.destroy();
    };
    // One editor per opened document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.key]);

  return <div className="mindmap-host" ref={host} />;
}
