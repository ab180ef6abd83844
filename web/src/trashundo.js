// Undoing a move to the trash: the trash entry that holds what was at path
// (the newest, if the same path was trashed before).
export function trashedEntry(items, path) {
  let best = null;
  for (const item of items || []) {
    if (item.originalPath !== path) continue;
    if (!best || Date.parse(item.deletedAt) > Date.parse(best.deletedAt)) best = item;
  }
  return best;
}
