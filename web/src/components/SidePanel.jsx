import { T } from "../texts.js";

// A panel beside the editor: a title, a close button, and its content.
export default function SidePanel({ title, className = "", onClose, children }) {
  return (
    <aside className={`panel ${className}`.trim()}>
      <header>
        <h2>{title}</h2>
        <button onClick={onClose}>{T.close}</button>
      </header>
      {children}
    </aside>
  );
}
