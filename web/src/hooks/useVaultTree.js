import { useCallback, useState } from "react";
import { api } from "../api.js";
import { loadFirstTree } from "../vaulttree.js";

// The vault's tree for the sidebar: `loadTree` once when the notebook opens
// (the kept tree of a remote vault first, `refreshing` while the fresh one
// is read), `refreshTree` after every change.
export function useVaultTree(fail) {
  const [tree, setTree] = useState(null);
  const [refreshing, setRefreshing] = useState(false);

  const refreshTree = useCallback(async () => {
    try {
      setTree(await api.Tree());
    } catch (err) {
      fail(err);
    }
  }, [fail]);

  const loadTree = useCallback(async () => {
    try {
      await loadFirstTree({
        cached: () => api.CachedTree(),
        fresh: () => api.Tree(),
        show: (t, stillReading) => {
          setTree(t);
          setRefreshing(stillReading);
        },
      });
    } catch (err) {
      setRefreshing(false);
      fail(err);
    }
  }, [fail]);

  return { tree, refreshing, refreshTree, loadTree };
}
