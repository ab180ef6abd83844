// A remote vault opened from this computer's copy while its server could
// not be reached. The native side tries the server by itself; once it
// answers, the kept drafts go up and a tree notice follows. The page only
// reads the native state again after such notices to see that it is over.

// Reads the state after each tree notice (treeChanged()) until it says the
// server answers again, then calls back(state) once. One read at a time:
// notices that come during a read make a single read after it, so a notice
// sent just before the native state changed is not missed. A failed read
// counts as still offline. Nothing is called after stop().
export function followReconnect(readState, back) {
  let running = null;
  let again = false;
  let over = false;

  const readUntilSettled = async () => {
    do {
      again = false;
      let next;
      try {
        next = await readState();
      } catch {
        next = null;
      }
      if (over) return;
      if (next && next.vault && !next.offline) {
        over = true;
        back(next);
        return;
      }
    } while (again);
  };

  return {
    treeChanged() {
      if (over) return Promise.resolve();
      if (running) {
        again = true;
        return running;
      }
      running = readUntilSettled().finally(() => {
        running = null;
      });
      return running;
    },
    stop() {
      over = true;
    },
  };
}
