import { useEffect, useReducer, useRef, useState } from "react";
import { api, messageOf } from "../api.js";
import { T } from "../texts.js";
import {
  browserEntries,
  crumbs,
  initialRemote,
  remoteReducer,
  sendsPasswordInClear,
  settingsOf,
  upPath,
  validateForm,
  vaultNameProblem,
} from "../remote.js";

// Connecting to a vault on a WebDAV server (a NAS): the connection form,
// a test, a browser over the server's folders, and opening or creating a
// vault in the folder shown.
export default function RemoteSetup({ onOpened, prefill }) {
  const [s, dispatch] = useReducer(remoteReducer, undefined, initialRemote);
  const [shown, setShown] = useState(false); // errors show once the user tried
  const [newName, setNewName] = useState("");
  const browser = useRef(null);
  const running = useRef(false); // set at once, before the screen shows it
  const errors = validateForm(s.form);
  const formOk = Object.keys(errors).length === 0;
  const edit = (fields) => dispatch({ type: "edit", fields });

  // One set-up call at a time; each may take a while (up to 15 s). The
  // controls stay focusable while it runs (so the keyboard keeps its place)
  // but do nothing.
  const run = async (op, call, done) => {
    setShown(true);
    if (running.current || !formOk) return;
    running.current = true;
    dispatch({ type: "start", op });
    try {
      done(await call());
    } catch (err) {
      dispatch({ type: "failed", text: messageOf(err) });
    } finally {
      running.current = false;
    }
  };

  const test = () => run("test", () => api.TestWebDAV(settingsOf(s.form)), () => dispatch({ type: "tested" }));
  const list = (path) =>
    run("list", () => api.ListWebDAVDir(settingsOf(s.form), path), (listing) => dispatch({ type: "listed", listing }));
  const opened = (state) => {
    dispatch({ type: "opened" });
    if (state && state.vault) onOpened(state);
  };
  const openHere = () => run("open", () => api.OpenWebDAVVault(settingsOf(s.form)), opened);
  const nameProblem = vaultNameProblem(newName);
  const createHere = () => {
    if (nameProblem) return;
    run("create", () => api.NewWebDAVVault(settingsOf(s.form), newName.trim()), opened);
  };

  useEffect(() => {
    if (prefill) dispatch({ type: "fill", settings: prefill });
  }, [prefill]);

  // A new folder shown: the keyboard goes to its first sub-folder, or to
  // "open" when it has none.
  useEffect(() => {
    if (!browser.current) return;
    const target = browser.current.querySelector(".entry.dir") || browser.current.querySelector(".open-here");
    if (target) target.focus();
  }, [s.listing]);

  const busy = !!s.busy;
  const fieldError = (k) => shown && errors[k] && <span className="field-error">{errors[k]}</span>;
  const listing = s.listing;

  return (
    <section className="remote" aria-busy={busy}>
      {!listing && <form onSubmit={(e) => (e.preventDefault(), list(s.form.path))}>
        <label className="inline">
          <span>{T.remoteEndpoint}</span>
          <input name="endpoint" value={s.form.endpoint} placeholder="https://nas.local:5006/" autoFocus
            onChange={(e) => edit({ endpoint: e.target.value })} readOnly={busy} />
        </label>
        {fieldError("endpoint")}
        {sendsPasswordInClear(s.form.endpoint) && <p className="warning">{T.remotePlainHttpWarning}</p>}
        <div className="row two">
          <label className="inline">
            <span>{T.remoteUser}</span>
            <input name="user" value={s.form.user} autoComplete="username"
              onChange={(e) => edit({ user: e.target.value })} readOnly={busy} />
          </label>
          <label className="inline">
            <span>{T.remotePassword}</span>
            <input name="password" type="password" value={s.form.password} autoComplete="current-password"
              onChange={(e) => edit({ password: e.target.value })} readOnly={busy} />
          </label>
        </div>
        {fieldError("user")}
        <label className="inline">
          <span>{T.remotePath}</span>
          <input name="path" value={s.form.path} onChange={(e) => edit({ path: e.target.value })} readOnly={busy} />
        </label>
        <label className="check">
          <input type="checkbox" checked={s.form.insecureSkipVerify}
            onChange={(e) => !busy && edit({ insecureSkipVerify: e.target.checked })} />
          {T.remoteInsecure}
        </label>
        {s.form.insecureSkipVerify && <p className="warning">{T.remoteInsecureWarning}</p>}
        <div className="row">
          <button type="button" onClick={test} aria-disabled={busy}>{T.remoteTest}</button>
          <button type="submit" className="primary" aria-disabled={busy}>{T.remoteBrowse}</button>
          {busy && <span className="muted working">{T.remoteWorking[s.busy]}</span>}
        </div>
      </form>}
      {s.message && <p className={`notice ${s.message.kind}`} role="alert">{s.message.text}</p>}
      {listing && (
        <div className="browser" ref={browser}>
          <div className="row crumbs">
            <button className="nowrap" aria-disabled={busy} onClick={() => !busy && dispatch({ type: "settings" })}>← {T.remoteSettings}</button>
            <button onClick={() => upPath(listing) !== null && list(upPath(listing))} aria-disabled={busy || upPath(listing) === null} title={T.remoteUp}>↑</button>
            {crumbs(listing.currentPath).map((c) => (
              <button key={c.path} className="crumb" aria-disabled={busy} onClick={() => list(c.path)}>{c.name}</button>
            ))}
            {listing.isVault && <span className="badge">{T.remoteLooksLikeVault}</span>}
          </div>
          <ul className="browser-list">
            {browserEntries(listing).length === 0 && <li className="muted">{T.remoteEmptyFolder}</li>}
            {browserEntries(listing).map((e) => (
              <li key={e.path}>
                {e.isDir ? (
                  <button className="entry dir" aria-disabled={busy} onClick={() => list(e.path)}>▸ {e.name}</button>
                ) : (
                  <span className="entry muted">· {e.name}</span>
                )}
              </li>
            ))}
          </ul>
          <div className="row">
            <button className={`open-here ${listing.isVault ? "primary" : ""}`} aria-disabled={busy} onClick={openHere}>
              {T.remoteOpenHere}
            </button>
          </div>
          <div className="row">
            <input name="vaultName" value={newName} placeholder={T.vaultNamePlaceholder} readOnly={busy}
              onChange={(e) => setNewName(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && createHere()} />
            <button className="nowrap" aria-disabled={busy || !!nameProblem} onClick={createHere} title={nameProblem}>
              {T.remoteCreateHere}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
