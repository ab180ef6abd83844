import { useEffect, useRef, useState } from "react";
import { api } from "../api.js";
import { T } from "../texts.js";
import { formatTime } from "../history.js";

// An earlier version of the open document shown read-only in place of the
// editor (preview: { path, id, time, content, key }), and the restore of
// one. previewing is the preview of the document shown, or null; busy while
// a version is read or restored.
export function useHistoryPreview({ docs, toasts, fail }) {
  const [preview, setPreview] = useState(null);
  const [busy, setBusy] = useState(false);
  const previewApi = useRef(null); // the read-only drawing editor
  const { doc, docRef, currentSaver } = docs;

  // Another document shows without the preview.
  const { beforeSwitch } = docs;
  useEffect(() => {
    beforeSwitch.current = () => setPreview(null);
    return () => {
      beforeSwitch.current = null;
    };
  }, [beforeSwitch]);

  // Shows an earlier version read-only. The editor goes away meanwhile, so
  // its latest content is handed to the saver first.
  const show = async (item) => {
    const current = docRef.current;
    if (!current) return false;
    docs.commit();
    setBusy(true);
    try {
      const version = await api.ReadHistory(current.path, item.id);
      setPreview({ path: current.path, id: item.id, time: item.time, content: version.data, key: `${current.path}@${item.id}` });
      return true;
    } catch (err) {
      fail(err);
      return false;
    } finally {
      setBusy(false);
    }
  };

  // Back to the document as it is now, with what was edited before the preview.
  const leave = () => {
    setPreview(null);
    docs.remakeEditor();
  };

  // Makes an earlier version the current one. It is shown read-only during
  // the restore, so that nothing is drawn into the version being replaced.
  const restore = async (item) => {
    const saver = currentSaver;
    if (!saver) return;
    if (!(preview && preview.id === item.id) && !(await show(item))) return;
    setBusy(true);
    try {
      const content = await saver.restoreVersion(() => api.RestoreHistory(saver.path, item.id));
      setPreview(null);
      docs.showContent(saver.path, content);
      toasts.show(T.restoredVersion(formatTime(item.time)));
    } catch (err) {
      fail(err);
    } finally {
      setBusy(false);
    }
  };

  const previewing = preview && doc && preview.path === doc.path ? preview : null;
  return { previewing, busy, previewApi, show, leave, restore };
}
