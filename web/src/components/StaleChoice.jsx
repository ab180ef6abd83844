import { T } from "../texts.js";
import { explain } from "../failures.js";
import { Modal } from "./Modal.jsx";

// The question when the open document's file changed elsewhere: keep mine
// or take theirs, with why the save stopped.
export default function StaleChoice({ error, onKeepMine, onReloadTheirs }) {
  return (
    <Modal
      title={T.staleTitle}
      body={<StaleReason error={error} />}
      actions={[
        { label: T.keepMine, hint: T.keepMineHint, primary: true, run: onKeepMine },
        { label: T.reloadTheirs, hint: T.reloadTheirsHint, run: onReloadTheirs },
      ]}
    />
  );
}

// Why the save stopped, in plain words, with the native text beneath.
function StaleReason({ error }) {
  const why = explain(error);
  return (
    <p>
      {T.staleBody}
      <br />
      <span className="muted">{why.text}</span>
      {why.detail && <span className="muted small detail-line">{T.labelled(T.details, why.detail)}</span>}
    </p>
  );
}
