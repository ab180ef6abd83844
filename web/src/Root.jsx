import { useCallback, useEffect, useState } from "react";
import { api, messageOf } from "./api.js";
import { T } from "./texts.js";
import VaultChooser from "./components/VaultChooser.jsx";
import Notebook from "./components/Notebook.jsx";
import { Toasts, useToasts } from "./components/Toasts.jsx";

export default function Root() {
  const [state, setState] = useState(null);
  const [loadError, setLoadError] = useState("");
  // The chooser shown over an open vault, to open or create another.
  const [switching, setSwitching] = useState(false);
  const toasts = useToasts();

  const refresh = useCallback(async () => {
    try {
      setState(await api.State());
    } catch (err) {
      setLoadError(messageOf(err));
    }
  }, []);

  useEffect(() => {
    refresh();
  }, [refresh]);

  // The native side tells the page why the window stayed open.
  useEffect(() => {
    window.__vellumixCloseFailed = (reason) => toasts.show(T.labelled(T.closeFailed, reason), "error");
    return () => {
      delete window.__vellumixCloseFailed;
    };
  }, [toasts]);

  let body;
  if (loadError) body = <div className="center-message error">{loadError}</div>;
  else if (!state) body = <div className="center-message">{T.loading}</div>;
  else if (!state.vault || switching) {
    body = (
      <VaultChooser
        state={switching ? { ...state, error: "" } : state}
        onOpened={(next) => {
          setSwitching(false);
          setState(next);
        }}
        onBack={switching ? () => setSwitching(false) : null}
        toasts={toasts}
      />
    );
  } else {
    body = <Notebook key={state.vault} state={state} onState={setState} toasts={toasts} onSwitch={() => setSwitching(true)} />;
  }

  return (
    <>
      {body}
      <Toasts toasts={toasts} />
    </>
  );
}
