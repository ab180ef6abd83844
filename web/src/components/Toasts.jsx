import { useMemo, useRef, useState } from "react";
import { messageOf } from "../api.js";
import { explain } from "../failures.js";
import { T } from "../texts.js";
import { INFO_TOAST_MS, OFFLINE_KEY, addToast, dismissKeyed, dismissToast, dropErrors } from "../toasts.js";

// show(text, kind, { key, detail, action }); action: { label, run }, a
// button on the toast (it goes once pressed). fail(err, { key, prefix })
// shows a native failure in plain words with its own text as the detail.
export function useToasts() {
  const [items, setItems] = useState([]);
  const next = useRef(1);
  return useMemo(() => {
    const dismiss = (id) => setItems((list) => dismissToast(list, id));
    const show = (text, kind = "info", { key = "", detail = "", action = null } = {}) => {
      const id = next.current++;
      setItems((list) => addToast(list, { id, text, detail, kind, key, action }));
      // A note with a button (undo) stays long enough to reach it.
      if (kind !== "error") setTimeout(() => dismiss(id), action ? 2 * INFO_TOAST_MS : INFO_TOAST_MS);
    };
    const fail = (err, opts = {}) => {
      const { kind, text, detail } = explain(messageOf(err));
      const key = opts.key || (kind === "offline" || kind === "whileOffline" ? OFFLINE_KEY : "");
      show(opts.prefix ? T.labelled(opts.prefix, text) : text, "error", { key, detail });
    };
    return {
      show,
      fail,
      dismiss,
      over: (key) => setItems((list) => dismissKeyed(list, key)),
      clearErrors: () => setItems(dropErrors),
      get items() { return items; },
    };
  }, [items]);
}

export function Toasts({ toasts }) {
  return (
    <div className="toasts" role="status">
      {toasts.items.map((t) => (
        <div key={t.id} className={`toast ${t.kind}`} title={t.detail || undefined}
          onClick={t.kind === "error" ? undefined : () => toasts.dismiss(t.id)}>
          <div className="toast-text">
            {t.text}
            {t.detail && <div className="toast-detail">{t.detail}</div>}
          </div>
          {t.action && (
            <button className="toast-action" onClick={(e) => {
              e.stopPropagation();
              toasts.dismiss(t.id);
              t.action.run();
            }}>{t.action.label}</button>
          )}
          {t.kind === "error" && (
            <button className="toast-close" aria-label={T.close} title={T.close} onClick={() => toasts.dismiss(t.id)}>×</button>
          )}
        </div>
      ))}
    </div>
  );
}
