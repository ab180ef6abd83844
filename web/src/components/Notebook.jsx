import { useCallback, useEffect, useState } from "react";
import { api } from "../api.js";
import { vaultNames } from "../vaultname.js";
import NotebookSidebar from "./NotebookSidebar.jsx";
import EditorPane from "./EditorPane.jsx";
import StaleChoice from "./StaleChoice.jsx";
import TrashPanel from "./TrashPanel.jsx";
import LibraryPanel from "./LibraryPanel.jsx";
import HistoryPanel from "./HistoryPanel.jsx";
import { useChoice, useConfirm, usePrompt } from "./Modal.jsx";
import { useVaultTree } from "../hooks/useVaultTree.js";
import { useOfflineState } from "../hooks/useOfflineState.js";
import { useTreeSelection } from "../hooks/useTreeSelection.js";
import { useDocuments } from "../hooks/useDocuments.js";
import { useSaverState } from "../hooks/useSaverState.js";
import { useChangeNotices } from "../hooks/useChangeNotices.js";
import { useHistoryPreview } from "../hooks/useHistoryPreview.js";
import { useLibrarySync } from "../hooks/useLibrarySync.js";
import { useTreeActions } from "../hooks/useTreeActions.js";
import { useStaleChoice } from "../hooks/useStaleChoice.js";
import { useLeaveNotebook } from "../hooks/useLeaveNotebook.js";
import { useNotebookWindow } from "../hooks/useNotebookWindow.js";

// The large window: the vault's tree beside the open drawing or mind map.
export default function Notebook({ state, onState, toasts, onSwitch }) {
  const [panel, setPanel] = useState(null); // "trash" | "library" | "history" | null
  const togglePanel = (name) => setPanel(panel === name ? null : name);
  const [modal, setModal] = useState(null);
  const prompt = usePrompt(setModal);
  const confirm = useConfirm(setModal);
  const choose = useChoice(setModal);
  // The question asked before the notebook goes: above whatever else shows.
  const [leaveModal, setLeaveModal] = useState(null);
  const askLeave = useChoice(setLeaveModal);

  const fail = useCallback((err) => toasts.fail(err), [toasts]);

  const selection = useTreeSelection();
  const docs = useDocuments({ toasts, selection });
  const saverState = useSaverState(docs.currentSaver);
  const { tree, refreshing, refreshTree, loadTree } = useVaultTree(fail);
  const { offline, treeChanged } = useOfflineState(state, {
    onState,
    toasts,
    back: () => {
      docs.documents.reconnected();
      library.load();
    },
  });
  const { asOwnMove } = useChangeNotices({ docs, toasts, fail, refreshTree, treeChanged });
  const history = useHistoryPreview({ docs, toasts, fail });
  const library = useLibrarySync(fail);
  const actions = useTreeActions({
    tree, refreshTree, selection, docs, asOwnMove, toasts, fail, dialogs: { prompt, confirm, choose },
  });
  const stale = useStaleChoice({ docs, toasts, fail, refreshTree });
  const { switchVault } = useLeaveNotebook({ docs, library, askLeave, toasts, onSwitch });
  const names = vaultNames(state);
  useNotebookWindow({ doc: docs.doc, vaultLabel: names.name, toasts });

  useEffect(() => {
    loadTree();
    library.load();
    if (state.lastFile) docs.openFile(state.lastFile);
    // Once per opened vault.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const reveal = state.isRemote ? null : () => api.RevealVault().catch(fail);
  const { previewing } = history;

  return (
    <div className="notebook">
      <NotebookSidebar
        names={names}
        isRemote={state.isRemote}
        offline={offline}
        refreshing={refreshing}
        tree={tree}
        selection={selection}
        actions={actions}
        onOpen={docs.openFile}
        onReveal={reveal}
        onTogglePanel={togglePanel}
        onSwitch={switchVault}
      />
      <EditorPane
        offline={offline}
        docs={docs}
        saverState={saverState}
        library={library}
        history={history}
        historyOpen={panel === "history"}
        onToggleHistory={() => togglePanel("history")}
      />
      {panel === "history" && (
        <HistoryPanel
          path={docs.doc ? docs.doc.path : ""}
          version={saverState ? saverState.fingerprint : ""}
          previewId={previewing ? previewing.id : null}
          busy={history.busy}
          onPreview={history.show}
          onRestore={history.restore}
          onClose={() => setPanel(null)}
        />
      )}
      {panel === "trash" && (
        <TrashPanel toasts={toasts} confirm={confirm} onChanged={refreshTree}
          onRestored={(path, item) => actions.restoredItem(path, item.dir)} onClose={() => setPanel(null)} />
      )}
      {panel === "library" && (
        <LibraryPanel
          toasts={toasts}
          confirm={confirm}
          prompt={prompt}
          libraryItems={library.libraryItems}
          onLoadItems={library.loadItems}
          onClose={() => setPanel(null)}
        />
      )}
      {saverState && saverState.state === "stale" && !modal && !leaveModal && (
        <StaleChoice error={saverState.error} onKeepMine={stale.keepMine} onReloadTheirs={stale.reloadTheirs} />
      )}
      {/* The question about leaving answers the keys alone. */}
      {!leaveModal && modal}
      {leaveModal}
    </div>
  );
}
