import { useCallback, useEffect, useState } from "react";
import { api } from "../api.js";
import { T } from "../texts.js";
import SidePanel from "./SidePanel.jsx";
import { packageText, parseLibraryItems } from "../library.js";

// Stored library packages: import, load into the active library, delete,
// export, and keep the active library as a package.
export default function LibraryPanel({ toasts, confirm, prompt, libraryItems, onLoadItems, onClose }) {
  const [packages, setPackages] = useState(null);

  const load = useCallback(async () => {
    try {
      setPackages(await api.ListLibraryPackages());
    } catch (err) {
      toasts.fail(err);
    }
  }, [toasts]);

  useEffect(() => {
    load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const guard = async (fn) => {
    try {
      await fn();
    } catch (err) {
      toasts.fail(err);
    }
  };

  const importPackage = () =>
    guard(async () => {
      const res = await api.ImportLibraryPackageDialog();
      if (!res || !res.data) return;
      onLoadItems(parseLibraryItems(res.data));
      toasts.show(T.libraryLoaded(res.package.title || res.package.filename));
      await load();
    });

  const loadPackage = (pkg) =>
    guard(async () => {
      onLoadItems(parseLibraryItems(await api.LoadLibraryPackage(pkg.filename)));
      toasts.show(T.libraryLoaded(pkg.title || pkg.filename));
    });

  const exportLibrary = () =>
    guard(async () => {
      const path = await api.ExportLibraryDialog(packageText(libraryItems || []), "library.excalidrawlib");
      if (path) toasts.show(T.exported(path));
    });

  const saveAsPackage = () =>
    guard(async () => {
      const name = await prompt(T.packageNamePrompt, T.defaultPackageName);
      if (!name) return;
      await api.SaveLibraryPackage(name, packageText(libraryItems || []));
      await load();
    });

  return (
    <SidePanel title={T.library} onClose={onClose}>
      <div className="column">
        <button onClick={importPackage}>{T.importPackage}</button>
        <button onClick={saveAsPackage}>{T.saveAsPackage}</button>
        <button onClick={exportLibrary}>{T.exportLibrary}</button>
      </div>
      <h3>{T.packages}</h3>
      {packages && packages.length === 0 && <p className="muted">{T.noPackages}</p>}
      <ul className="panel-list">
        {(packages || []).map((pkg) => (
          <li key={pkg.filename}>
            <div className="name">{pkg.title || pkg.filename}</div>
            <div className="muted small">
              {pkg.filename} · {T.items(pkg.itemCount)}
            </div>
            <div className="row">
              <button onClick={() => loadPackage(pkg)}>{T.load}</button>
              <button
                className="danger"
                onClick={async () => (await confirm(T.deleteForever, T.confirmDelete(pkg.filename))) && guard(async () => {
                  await api.DeleteLibraryPackage(pkg.filename);
                  await load();
                })}
              >
                {T.deleteForever}
              </button>
            </div>
          </li>
        ))}
      </ul>
    </SidePanel>
  );
}
