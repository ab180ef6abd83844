import { useCallback, useEffect, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import { failedOnServer, failureNotice, listedRecent } from "../recent.js";
import { useStoredVaultRetry } from "../hooks/useStoredVaultRetry.js";
import RecentList from "./RecentList.jsx";
import RemoteSetup from "./RemoteSetup.jsx";

// The small window: reopen a recent vault, open an existing folder, make a
// new vault, or connect to one on a server. It fits its 720×470 window.
export default function VaultChooser({ state, onOpened, onBack, toasts }) {
  const [name, setName] = useState("");
  const [parent, setParent] = useState("");
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const [recent, setRecent] = useState([]);
  // Settings that fill the server form: the stored vault's or a recent one's.
  const [prefill, setPrefill] = useState(null);
  // Local folders or a server: one at a time, as the small window has room
  // for one. A stored remote vault that failed to open starts on the server.
  const [where, setWhere] = useState(failedOnServer(state) ? "remote" : "local");
  const retry = useStoredVaultRetry(state, onOpened, () => busyNow.current);
  const notice = failureNotice(retry.failed, recent);

  const loadRecent = useCallback(() => api.RecentVaults().then(setRecent, () => {}), []);
  const fillFrom = useCallback((id) => api.RecentVaultSettings(id).then(setPrefill, () => {}), []);

  useEffect(() => {
    api.DefaultVaultParent().then(setParent, () => {});
    loadRecent();
    if (failedOnServer(state) && state.failedVault) fillFrom(state.failedVault);
    // Once, for the state the chooser opened with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const run = async (fn) => {
    if (busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    try {
      const next = await fn();
      if (next && next.vault) onOpened(next);
    } catch (err) {
      toasts.show(messageOf(err), "error");
    } finally {
      busyNow.current = false;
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

  // A remote vault that does not open is shown in the server form, filled
  // in, for the password or address to be put right.
  const openRecent = (entry) =>
    run(async () => {
      try {
        return await api.OpenRecentVault(entry.id);
      } catch (err) {
        if (entry.isRemote) {
          setWhere("remote");
          fillFrom(entry.id);
        }
        throw err;
      }
    });
  // The notebook opens on this computer's copy. Its failures are the
  // vault's own (offline ones among them): said in plain words.
  const openOffline = () =>
    run(() => retry.openOffline().catch((err) => {
      toasts.fail(err);
      return null;
    }));
  const forget = (entry) => api.ForgetRecentVault(entry.id).then(loadRecent, (err) => toasts.show(messageOf(err), "error"));

  const shown = listedRecent(recent);

  return (
    <div className="chooser">
      <div className="row spread">
        <h1>{T.chooserTitle}</h1>
        {onBack && <button onClick={onBack}>{T.backToNotebook}</button>}
      </div>
      {notice ? (
        <div className="notice stored-failed" role="alert">
          <div className="row spread">
            <span>{notice.text}</span>
            <span className="row nowrap stored-actions">
              {retry.offlineCopy && (
                <button onClick={openOffline} aria-disabled={retry.busy || busy}>{T.openOfflineCopy}</button>
              )}
              <button onClick={retry.retryNow} aria-disabled={retry.busy}>{T.retry}</button>
            </span>
          </div>
          <div className="small muted" title={notice.detail}>
            {retry.busy ? T.retrying : T.autoRetry}
            {notice.detail && ` · ${notice.detail}`}
          </div>
        </div>
      ) : (
        <p className="muted intro">{T.chooserIntro}</p>
      )}
      <div className={`chooser-body ${shown.length ? "with-recent" : ""}`}>
        {shown.length > 0 && <RecentList entries={shown} busy={busy} onOpen={openRecent} onForget={forget} />}
        <div className="chooser-main">
          <div className="tabs" role="tablist">
            {[["local", T.localTab], ["remote", T.remoteTab]].map(([key, label]) => (
              <button key={key} role="tab" aria-selected={where === key} className={where === key ? "active" : ""}
                onClick={() => setWhere(key)}>
                {label}
              </button>
            ))}
          </div>
          {where === "remote" ? <RemoteSetup onOpened={onOpened} prefill={prefill} /> : (
            <section className="local">
              <button className="primary wide" aria-disabled={busy} onClick={() => run(() => api.ChooseVault())}>
                {T.openExisting}
              </button>
              <h2>{T.createNew}</h2>
              <label>
                {T.vaultName}
                <div className="row">
                  <input name="vaultName" value={name} placeholder={T.vaultNamePlaceholder} onChange={(e) => setName(e.target.value)}
                    onKeyDown={(e) => e.key === "Enter" && run(() => api.NewVault(parent, name))} />
                  <button className="primary nowrap" aria-disabled={busy} onClick={() => run(() => api.NewVault(parent, name))}>
                    {T.create}
                  </button>
                </div>
              </label>
              <div className="small muted">{T.locationHint}</div>
              <div className="row location">
                <span className="path" title={parent}>{parent}</span>
                <button className="nowrap" onClick={chooseParent}>{T.chooseLocation}</button>
              </div>
            </section>
          )}
        </div>
      </div>
    </div>
  );
}
