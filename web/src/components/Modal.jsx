import { useEffect, useRef, useState } from "react";
import { T } from "../texts.js";

// A small in-page dialog: a question, an optional text field, and buttons.
// An action's run may resolve to a text or { text, detail }: the dialog then
// stays open and says it (a name that is taken). cancelButton false: Escape and a click beside
// the dialog still cancel, but there is no button for it (two answers).
export function Modal({ title, body, input, actions, onCancel, cancelButton = true }) {
  const [value, setValue] = useState(input ? input.initial || "" : "");
  const [problem, setProblem] = useState(null); // { text, detail }
  const [busy, setBusy] = useState(false);
  const field = useRef(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const act = async (action) => {
    if (busy) return;
    setBusy(true);
    const said = await action.run(value);
    if (!mounted.current) return;
    setBusy(false);
    const told = typeof said === "string" ? { text: said, detail: "" } : said;
    if (told && told.text) {
      setProblem(told);
      if (field.current) field.current.focus();
    }
  };
  useEffect(() => {
    if (field.current) {
      field.current.focus();
      const dot = value.lastIndexOf(".");
      field.current.setSelectionRange(0, input && input.selectStem && dot > 0 ? dot : value.length);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const primary = actions.find((a) => a.primary) || actions[0];
  // Without a text field, Enter takes the primary action and Escape cancels.
  // The keys stop here: the editor behind the dialog must not act on them
  // too (Enter on a selected shape would start editing its text).
  useEffect(() => {
    if (input) return undefined;
    const onKey = (e) => {
      if (e.key !== "Enter" && e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === "Enter") act(primary);
      else if (onCancel) onCancel();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });
  return (
    <div className="modal-backdrop" onMouseDown={onCancel}>
      <div className="modal" role="dialog" aria-label={title} onMouseDown={(e) => e.stopPropagation()}>
        <h2>{title}</h2>
        {body && <div className="modal-body">{body}</div>}
        {input && (
          <input
            ref={field}
            value={value}
            placeholder={input.placeholder || ""}
            onChange={(e) => {
              setValue(e.target.value);
              setProblem(null);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") act(primary);
              if (e.key === "Escape" && onCancel) onCancel();
            }}
          />
        )}
        {problem && (
          <p className="modal-problem" role="alert" title={problem.detail || undefined}>
            {problem.text}
            {problem.detail && <span className="modal-problem-detail">{problem.detail}</span>}
          </p>
        )}
        <div className="modal-actions">
          {actions.map((a) => (
            <button key={a.label} className={a.primary ? "primary" : ""} disabled={busy} onClick={() => act(a)} title={a.hint || ""}>
              {a.label}
            </button>
          ))}
          {onCancel && cancelButton && <button onClick={onCancel}>{T.cancel}</button>}
        </div>
      </div>
    </div>
  );
}

// Asks for a text; resolves to it, or null when cancelled. opts.submit(text)
// runs with the dialog still open: a text it resolves to is shown there and
// the user may try another (the prompt then resolves to the text that went
// through). submit may resolve to { text, detail } as well.
export function usePrompt(setModal) {
  return (title, initial = "", opts = {}) =>
    new Promise((resolve) => {
      const done = (v) => {
        setModal(null);
        resolve(v);
      };
      const submit = async (v) => {
        const problem = opts.submit ? await opts.submit(v) : "";
        if (problem) return problem;
        done(v);
        return "";
      };
      setModal(
        <Modal
          title={title}
          input={{ initial, placeholder: opts.placeholder, selectStem: opts.selectStem }}
          actions={[{ label: T.ok, primary: true, run: submit }]}
          onCancel={() => done(null)}
        />,
      );
    });
}

// Asks a yes/no question; resolves true or false.
export function useConfirm(setModal) {
  return (title, body) =>
    new Promise((resolve) => {
      const done = (v) => {
        setModal(null);
        resolve(v);
      };
      setModal(
        <Modal title={title} body={body} actions={[{ label: T.ok, primary: true, run: () => done(true) }]} onCancel={() => done(false)} />,
      );
    });
}

// Asks a question with two answers (yes, no), or to pick one of
// opts.options; resolves to true / the value picked, or false.
export function useChoice(setModal) {
  return (title, body, yesLabel, noLabel, opts = {}) =>
    new Promise((resolve) => {
      const done = (v) => {
        setModal(null);
        resolve(v);
      };
      if (opts.options) {
        setModal(<PickModal title={title} body={body} options={opts.options} yesLabel={yesLabel} onDone={done} />);
        return;
      }
      setModal(
        <Modal
          title={title}
          body={<p className="pre-line">{body}</p>}
          actions={[
            { label: yesLabel, primary: true, run: () => done(true) },
            { label: noLabel, run: () => done(false) },
          ]}
          onCancel={() => done(false)}
          cancelButton={false}
        />,
      );
    });
}

function PickModal({ title, body, options, yesLabel, onDone }) {
  const [value, setValue] = useState(options.length ? options[0].value : null);
  return (
    <Modal
      title={title}
      body={
        <>
          <p className="muted">{body}</p>
          <select className="wide" size={Math.min(8, Math.max(2, options.length))} value={value ?? ""}
            onChange={(e) => setValue(e.target.value)}>
            {options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
          </select>
        </>
      }
      actions={[{ label: yesLabel, primary: true, run: () => value !== null && onDone(value) }]}
      onCancel={() => onDone(false)}
    />
  );
}
