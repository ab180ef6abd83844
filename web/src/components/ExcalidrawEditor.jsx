import { useEffect, useMemo, useRef } from "react";
import { Excalidraw, serializeAsJSON } from "@excalidraw/excalidraw";
import "@excalidraw/excalidraw/index.css";
import { baseName } from "../tree.js";
import { handOut } from "../handout.js";
import EditorMenu from "./EditorMenu.jsx";

// Ctrl+Shift+S: the editor's own "save as" (a scene download).
const isSaveAs = (e) => (e.ctrlKey || e.metaKey) && e.shiftKey && (e.key === "S" || e.key === "s");

// What changes when the user edits: element versions, files and the
// background. Selection and scrolling do not count as edits.
function editKey(elements, appState, files) {
  let sum = 0;
  for (const e of elements) sum += e.version * 31 + (e.isDeleted ? 7 : 0);
  return `${elements.length}:${sum}:${Object.keys(files || {}).length}:${appState.viewBackgroundColor}`;
}

const SERIALIZE_DELAY_MS = 250;

// readOnly: an earlier version shown in view mode; nothing goes to a saver.
export default function ExcalidrawEditor({ doc, saver, libraryItems, onLibraryChange, apiRef, commitRef, readOnly = false }) {
  const latest = useRef(null);
  // This editor's own handle: apiRef is shared with the next editor, which
  // may already be mounting (and still empty) when this one goes away.
  const own = useRef(null);
  const lastKey = useRef(null);
  const timer = useRef(null);

  const initialData = useMemo(() => {
    const scene = JSON.parse(doc.content);
    const { collaborators: _ignored, ...appState } = scene.appState || {};
    return { elements: scene.elements || [], appState, files: scene.files || {}, libraryItems, scrollToContent: true };
    // The editor is made once per opened document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.key]);

  // Hands the latest scene to the saver now (before a flush or a switch).
  // The scene is read from the editor itself, so a stroke finished just now
  // counts even when its change notice has not arrived yet. Once the editor
  // has been taken down it holds an empty scene: then only the changes it
  // reported count (fromEditor false).
  const commit = (fromEditor = true) => {
    if (timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    const editor = fromEditor ? own.current : null;
    let scene = latest.current;
    if (editor) {
      scene = { elements: editor.getSceneElements(), appState: editor.getAppState(), files: editor.getFiles() };
      const key = editKey(scene.elements, scene.appState, scene.files);
      if (key === lastKey.current && !latest.current) return;
      lastKey.current = key;
    }
    latest.current = null;
    if (scene) saver.update(serializeAsJSON(scene.elements, scene.appState, scene.files, "local"));
  };

  // A copy of the drawing as shown, through the save dialog.
  const exportCopy = () => {
    const editor = own.current;
    if (!editor) return;
    const json = serializeAsJSON(editor.getSceneElements(), editor.getAppState(), editor.getFiles(), "local");
    handOut(baseName(doc.path), new Blob([json], { type: "application/json" }));
  };
  const exportCopyNow = useRef(exportCopy);
  exportCopyNow.current = exportCopy;
  // The editor's "save as" key makes the same copy; taken before the editor
  // sees it.
  useEffect(() => {
    const onKey = (e) => {
      if (!isSaveAs(e)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      exportCopyNow.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const commitNow = useRef(commit);
  commitNow.current = commit;
  useEffect(() => {
    if (readOnly) return undefined;
    const flush = () => commitNow.current();
    commitRef.current = flush;
    return () => {
      commitNow.current(false); // nothing drawn is left behind when the editor goes away
      if (commitRef.current === flush) commitRef.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.key]);

  return (
    <div className="excalidraw-host">
      <Excalidraw
        initialData={initialData}
        langCode="zh-CN"
        name={baseName(doc.path).replace(/\.excalidraw$/i, "")}
        viewModeEnabled={readOnly}
        excalidrawAPI={(api) => {
          own.current = api;
          apiRef.current = api;
        }}
        onLibraryChange={(items) => onLibraryChange(items)}
        onChange={(elements, appState, files) => {
          if (readOnly) return;
          const key = editKey(elements, appState, files);
          if (lastKey.current === null) {
            lastKey.current = key; // the scene as loaded
            return;
          }
          if (key === lastKey.current) return;
          lastKey.current = key;
          latest.current = { elements, appState, files };
          if (timer.current) clearTimeout(timer.current);
          timer.current = setTimeout(commit, SERIALIZE_DELAY_MS);
        }}
        UIOptions={{ canvasActions: { loadScene: false, saveToActiveFile: false, export: false } }}
      >
        <EditorMenu onExportCopy={() => exportCopy()} />
      </Excalidraw>
    </div>
  );
}
