// Names of the tree's items as shown: a copy the vault made ("name (冲突副本
// 2024-05-01-120000).excalidraw") keeps its marker and extension in view
// when the row is too narrow, so that copies never look alike.

const COPY_MARK = / \((冲突副本|未提交恢复副本) [^)]*\)( \d+)?(\.[^.]*)?$/;

// { head, tail }: head may be cut short, tail always shows.
export function nameParts(name) {
  const m = COPY_MARK.exec(name || "");
  if (!m) return { head: name || "", tail: "" };
  return { head: name.slice(0, m.index), tail: name.slice(m.index) };
}
