import { useEffect, useReducer, useRef } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import SidePanel from "./SidePanel.jsx";
import { formatSize, formatTime, historyMessage, historyReducer, initialHistory } from "../history.js";

// The earlier versions of the open file. The list is read again whenever
// the file's stored version changes (each save, a restore, a reload).
export default function HistoryPanel({ path, version, previewId, busy, onPreview, onRestore, onClose }) {
  const [state, dispatch] = useReducer(historyReducer, undefined, initialHistory);
  const seq = useRef(0);

  useEffect(() => {
    if (!path) return;
    const n = ++seq.current;
    dispatch({ type: "load", path, seq: n });
    api.ListHistory(path).then(
      (items) => dispatch({ type: "listed", seq: n, items }),
      (err) => dispatch({ type: "failed", seq: n, text: messageOf(err) }),
    );
  }, [path, version]);

  const message = path ? historyMessage(state) : T.historyNoFile;
  const items = path && !state.unavailable ? state.items || [] : [];

  return (
    <SidePanel title={T.history} className="history-panel" onClose={onClose}>
      {message && <p className={state.error ? "error" : "muted"}>{message}</p>}
      {path && !state.unavailable && <p className="muted small">{T.historyPace}</p>}
      <ul className="panel-list">
        {items.map((item) => (
          <li key={item.id} className={item.id === previewId ? "current" : ""}>
            <div className="name">{formatTime(item.time)}</div>
            <div className="muted small">{formatSize(item.size)}</div>
            <div className="row">
              <button disabled={busy} aria-pressed={item.id === previewId} onClick={() => onPreview(item)}>
                {item.id === previewId ? T.previewShown : T.preview}
              </button>
              <button disabled={busy} onClick={() => onRestore(item)}>{T.restoreVersion}</button>
            </div>
          </li>
        ))}
      </ul>
    </SidePanel>
  );
}
