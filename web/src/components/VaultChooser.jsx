import { useEffect, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import RemoteSetup from "./RemoteSetup.jsx";

// The small window: open an existing vault or make a new one.
export default function VaultChooser({ state, onOpened, onBack, toasts }) {
  const [name, setName] = useState("");
  const [parent, setParent] = useState("");
  const [busy, setBusy] = useState(false);
  // Local folders or a server: one at a time, as the small window has room
  // for one. A stored remote vault that failed to open starts on the server.
  const [where, setWhere] = useState((state.error || "").startsWith("远程资料库") ? "remote" : "local");

  useEffect(() => {
    api.DefaultVaultParent().then(setParent, () => {});
  }, []);

  const run = async (fn) => {
    setBusy(true);
    try {
      const next = await fn();
      if (next && next.vault) onOpened(next);
    } catch (err) {
      toasts.show(messageOf(err), "error");
    } finally {
      setBusy(false);
    }
  };

  const chooseParent = async () => {
    try {
      const chosen = await api.ChooseVaultParent(parent);
      if (chosen) setParent(chosen);
    } catch (err) {
      toasts.show(messageOf(err), "error");
    }
  };

  return (
    <div className="chooser">
      <div className="row spread">
        <h1>{T.chooserTitle}</h1>
        {onBack && <button onClick={onBack}>{T.backToNotebook}</button>}
      </div>
      <p className="muted">{T.chooserIntro}</p>
      {state.error && <p className="error notice">{state.error}</p>}
      <div className="tabs" role="tablist">
        {[["local", T.localTab], ["remote", T.remoteTab]].map(([key, label]) => (
          <button key={key} role="tab" aria-selected={where === key} className={where === key ? "active" : ""}
            onClick={() => setWhere(key)}>
            {label}
          </button>
        ))}
      </div>
      {where === "remote" ? <RemoteSetup onOpened={onOpened} /> : (<>
      <section>
        <button className="primary wide" disabled={busy} onClick={() => run(() => api.ChooseVault())}>
          {T.openExisting}
        </button>
      </section>
      <section>
        <h2>{T.createNew}</h2>
        <label>
          {T.vaultName}
          <input value={name} placeholder={T.vaultNamePlaceholder} onChange={(e) => setName(e.target.value)} />
        </label>
        <label>
          {T.location}
          <div className="row">
            <input value={parent} onChange={(e) => setParent(e.target.value)} />
            <button onClick={chooseParent}>{T.chooseLocation}</button>
          </div>
        </label>
        <button className="primary" disabled={busy} onClick={() => run(() => api.NewVault(parent, name))}>
          {T.create}
        </button>
      </section>
      </>)}
    </div>
  );
}
