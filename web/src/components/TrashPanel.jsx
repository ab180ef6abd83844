import { useCallback, useEffect, useState } from "react";
import { api } from "../api.js";
import { T } from "../texts.js";
import SidePanel from "./SidePanel.jsx";

// onRestored(path, item): an item came back to path.
export default function TrashPanel({ toasts, confirm, onChanged, onRestored, onClose }) {
  const [items, setItems] = useState(null);

  const load = useCallback(async () => {
    try {
      setItems(await api.ListTrash());
    } catch (err) {
      toasts.fail(err);
    }
  }, [toasts]);

  useEffect(() => {
    load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const act = async (fn, done, after) => {
    try {
      const result = await fn();
      if (done) toasts.show(done(result));
      await load();
      if (after) after(result);
      else onChanged();
    } catch (err) {
      toasts.fail(err);
    }
  };

  return (
    <SidePanel title={T.trash} onClose={onClose}>
      {items && items.length === 0 && <p className="muted">{T.trashEmpty}</p>}
      <ul className="panel-list">
        {(items || []).map((item) => (
          <li key={item.id}>
            <div className="name">{item.dir ? "▸ " : ""}{item.name}</div>
            <div className="muted small">
              {item.originalPath} · {T.deletedAt} {new Date(item.deletedAt).toLocaleString("zh-CN")}
            </div>
            <div className="row">
              <button onClick={() => act(() => api.RestoreTrash(item.id), T.restoredTo, (path) => onRestored(path, item))}>
                {T.restore}
              </button>
              <button
                className="danger"
                onClick={async () => (await confirm(T.deleteForever, T.confirmDelete(item.name))) && act(() => api.DeleteTrash(item.id))}
              >
                {T.deleteForever}
              </button>
            </div>
          </li>
        ))}
      </ul>
      {items && items.length > 0 && (
        <button className="danger wide" onClick={async () => (await confirm(T.emptyTrash, T.confirmEmptyTrash)) && act(() => api.EmptyTrash())}>
          {T.emptyTrash}
        </button>
      )}
    </SidePanel>
  );
}
