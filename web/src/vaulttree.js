// The first tree of a vault just opened. A remote vault keeps its last tree
// on this computer: that one shows at once, and the fresh one, read from the
// server meanwhile, replaces it when it arrives (a kept tree that comes after
// the fresh one is never shown).
//   cached(): the kept tree or null;  fresh(): the tree read now;
//   show(tree, stillReading): called for each tree shown.
// Resolves when the fresh tree is shown; rejects with its error once the
// kept tree, if any, is shown (it is then all there is).
export async function loadFirstTree({ cached, fresh, show }) {
  let arrived = false;
  const kept = Promise.resolve()
    .then(cached)
    .then(
      (tree) => {
        if (tree && !arrived) show(tree, true);
      },
      () => {},
    );
  try {
    const tree = await fresh();
    arrived = true;
    show(tree, false);
  } finally {
    await kept;
  }
}
