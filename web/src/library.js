// Library items from the texts the vault stores (the active library and
// packages in their several shapes), and the text written back.

function itemFromElements(elements, index) {
  return { id: `item-${Date.now()}-${index}`, status: "unpublished", elements, created: Date.now() };
}

export function parseLibraryItems(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  let items = [];
  if (Array.isArray(data)) items = data;
  else if (data && typeof data === "object") {
    items = data.libraryItems || data.library || data.library_items || data.items || [];
    if (!Array.isArray(items)) items = [];
    if (items.length === 0 && Array.isArray(data.elements)) items = [data.elements];
  }
  // A bare list of one item's elements.
  if (items.length > 0 && items[0] && typeof items[0] === "object" && "type" in items[0] && "x" in items[0]) {
    items = [items];
  }
  return items
    .map((item, i) => (Array.isArray(item) ? itemFromElements(item, i) : item))
    .filter((item) => item && Array.isArray(item.elements));
}

// Items of b that a does not have yet (by id) are added after a's.
export function mergeLibraryItems(a, b) {
  const seen = new Set(a.map((i) => i.id));
  return [...a, ...b.filter((i) => !seen.has(i.id))];
}

export function packageText(items, source = "vellumix") {
  return JSON.stringify({ type: "excalidrawlib", version: 2, source, libraryItems: items }, null, 2);
}

// Writes the library a moment after it last changed, so that a burst of
// changes is one write. flush() writes what waits now; a failed write goes
// to fail. timers: {set, clear}.
// canWrite() says whether changes may be written now: not before the
// vault's library was read (a list made without it would replace it).
export function librarySaver({ save, fail, delay, timers, canWrite = () => true }) {
  const t = timers || { set: (fn, ms) => setTimeout(fn, ms), clear: (id) => clearTimeout(id) };
  let waiting = null; // { items, timer }
  const flush = async () => {
    if (!waiting) return;
    t.clear(waiting.timer);
    const { items } = waiting;
    waiting = null;
    try {
      await save(JSON.stringify(items));
    } catch (err) {
      fail(err);
    }
  };
  const changed = (items) => {
    if (!canWrite()) return;
    if (waiting) t.clear(waiting.timer);
    waiting = { items, timer: t.set(flush, delay) };
  };
  return { changed, flush };
}
