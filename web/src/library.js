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
