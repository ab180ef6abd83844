import { Suspense, lazy } from "react";
import { T } from "../texts.js";
import { explain } from "../failures.js";
import { formatTime } from "../history.js";

// The editors are most of the page's code: each is fetched when a document
// of its kind first opens, so the chooser and the tree show without them.
const ExcalidrawEditor = lazy(() => import("./ExcalidrawEditor.jsx"));
const MindMapEditor = lazy(() => import("./MindMapEditor.jsx"));

// The notebook's main area: the offline banner, the open document's path,
// save state and history button, and its editor, or an earlier version of
// it shown read-only (history.previewing).
export default function EditorPane({ offline, docs, saverState, library, history, historyOpen, onToggleHistory }) {
  const { doc, currentSaver, commitRef } = docs;
  const { previewing } = history;
  const { libraryItems } = library;
  return (
    <main className="editor">
      {offline && <div className="offline-bar" role="status">{T.offlineBanner}</div>}
      {doc ? (
        <>
          <div className="editor-bar">
            <span className="doc-path">{doc.path}</span>
            <span className="row">
              {saverState && (
                <SaveState saver={saverState} />
              )}
              <button className="small" aria-pressed={historyOpen} onClick={onToggleHistory}>{T.history}</button>
            </span>
          </div>
          {previewing && (
            <div className="preview-bar" role="status">
              <span>{T.previewing(formatTime(previewing.time))}</span>
              <span className="row">
                <button className="primary" disabled={history.busy}
                  onClick={() => history.restore(previewing)}>{T.restoreVersion}</button>
                <button disabled={history.busy} onClick={history.leave}>{T.backToCurrent}</button>
              </span>
            </div>
          )}
          <Suspense fallback={null}>
          {previewing && doc.kind === "drawing" && libraryItems !== null && (
            <ExcalidrawEditor
              key={previewing.key}
              doc={previewing}
              libraryItems={libraryItems}
              onLibraryChange={() => {}}
              apiRef={history.previewApi}
              readOnly
            />
          )}
          {previewing && doc.kind === "mindmap" && (
            <MindMapEditor key={previewing.key} doc={previewing} readOnly />
          )}
          {!previewing && doc.kind === "drawing" && currentSaver && libraryItems !== null && (
            <ExcalidrawEditor
              key={doc.key}
              doc={doc}
              saver={currentSaver}
              libraryItems={libraryItems}
              onLibraryChange={library.changed}
              apiRef={library.excalidrawApi}
              commitRef={commitRef}
            />
          )}
          {!previewing && doc.kind === "mindmap" && currentSaver && (
            <MindMapEditor key={doc.key} doc={doc} saver={currentSaver} commitRef={commitRef} />
          )}
          </Suspense>
        </>
      ) : (
        <div className="center-message muted">{T.noFileOpen}</div>
      )}
    </main>
  );
}

// saver: the saver's snapshot.
function SaveState({ saver }) {
  if (saver.keptLocally) {
    return (
      <span className="save-state kept" title={saver.error}>
        {T.keptLocally}
      </span>
    );
  }
  const why = saver.state === "failed" && saver.error ? explain(saver.error) : null;
  return (
    <span className={`save-state ${saver.state}`} title={why ? why.detail || why.text : undefined}>
      {why ? T.labelled(T.state[saver.state], why.text) : T.state[saver.state]}
    </span>
  );
}
