import { T } from "../texts.js";
import { serverLabel } from "../recent.js";

// The vaults opened lately, newest first: one click reopens one, × takes it
// off the list (the vault itself is left alone).
export default function RecentList({ entries, busy, onOpen, onForget }) {
  return (
    <section className="recent">
      <h2>{T.recentTitle}</h2>
      <ul>
        {entries.map((e) => (
          <li key={e.id}>
            <button className="recent-open" title={e.location} aria-disabled={busy} onClick={() => !busy && onOpen(e)}>
              <span className="recent-name">
                {e.name}
                {e.isRemote && <span className="badge">{T.remoteBadge}</span>}
              </span>
              <span className="recent-where">{e.isRemote ? serverLabel(e.server) : e.location}</span>
            </button>
            <button className="recent-forget" title={T.recentForget} aria-label={T.recentForget} onClick={() => onForget(e)}>
              ×
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
