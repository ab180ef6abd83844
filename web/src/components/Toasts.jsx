import { useMemo, useRef, useState } from "react";

// Short messages in a corner; errors stay until dismissed.
export function useToasts() {
  const [items, setItems] = useState([]);
  const next = useRef(1);
  return useMemo(() => {
    const dismiss = (id) => setItems((list) => list.filter((t) => t.id !== id));
    const show = (text, kind = "info") => {
      const id = next.current++;
      setItems((list) => [...list, { id, text, kind }]);
      if (kind !== "error") setTimeout(() => dismiss(id), 5000);
    };
    return { show, dismiss, get items() { return items; } };
  }, [items]);
}

export function Toasts({ toasts }) {
  return (
    <div className="toasts" role="status">
      {toasts.items.map((t) => (
        <div key={t.id} className={`toast ${t.kind}`} onClick={() => toasts.dismiss(t.id)}>
          {t.text}
        </div>
      ))}
    </div>
  );
}
