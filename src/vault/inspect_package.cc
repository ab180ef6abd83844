#include "vault/inspect_package.h"

#include <optional>

#include "base/json_scan.h"
#include "base/limits.h"
#include "vault/library_text.h"
#include "vault/names.h"

namespace vellumix::vault {
namespace {

// The object form: texts "type", "name", "title" and the item lists. A
// member of the wrong type makes the whole form unreadable.
struct PackageObject {
  std::string name, title;
  size_t lists[4] = {};  // libraryItems, library, library_items, items
  size_t elements = 0;
};

// From the top-level members as the scanner gives them, in text order: of
// members with the same key the last counts, as a parser keeps it.
std::optional<PackageObject> ReadObject(const std::vector<JsonMember>& members) {
  static const char* const kLists[] = {"libraryItems", "library", "library_items", "items",
                                       "elements"};
  PackageObject out;
  std::optional<JsonKind> type_kind;
  std::optional<JsonMember> name, title;
  const JsonMember* lists[5] = {};
  for (const JsonMember& m : members) {
    if (m.key == "type") type_kind = m.kind;
    if (m.key == "name") name = m;
    if (m.key == "title") title = m;
    for (size_t k = 0; k < 5; ++k) {
      if (m.key == kLists[k]) lists[k] = &m;
    }
  }
  auto text = [](const std::optional<JsonMember>& m, std::string& into) {
    if (!m || m->kind == JsonKind::kNull) return true;
    if (m->kind != JsonKind::kString) return false;
    into = DecodeJsonString(m->raw);
    return true;
  };
  if (type_kind && *type_kind != JsonKind::kNull && *type_kind != JsonKind::kString) {
    return std::nullopt;
  }
  if (!text(name, out.name) || !text(title, out.title)) return std::nullopt;
  for (size_t k = 0; k < 5; ++k) {
    const JsonMember* m = lists[k];
    if (m == nullptr || m->kind == JsonKind::kNull) continue;
    if (m->kind != JsonKind::kArray) return std::nullopt;
    (k < 4 ? out.lists[k] : out.elements) = ScanArrayShape(m->raw).count;
  }
  return out;
}

// The value has both keys (of any value).
bool HasKeys(std::string_view object_text, std::string_view a, std::string_view b) {
  auto top = ScanJson(object_text);
  if (!top || top->kind != JsonKind::kObject) return false;
  bool has_a = false, has_b = false;
  for (const JsonMember& m : top->members) {
    has_a = has_a || m.key == a;
    has_b = has_b || m.key == b;
  }
  return has_a && has_b;
}

}  // namespace

// The text is checked by the JSON scanner, which holds nothing in
// proportion to the text and stops at its nesting limit; the counts come
// from the members' text. Nothing is parsed into values, so a package costs
// no memory beyond its text however it is nested or how many items it has.
PackageSummary inspectPackageData(std::string_view content, std::string_view filename) {
  std::string default_title(Stem(filename));
  if (content.size() > kMaxDrawingBytes) return {0, default_title};
  // What a package is read as stays what it was when packages were parsed.
  std::string_view text = JsonTextAsParsed(cleanLibraryJson(content));
  auto top = ScanJson(text);
  if (!top) return {0, default_title};
  if (top->kind == JsonKind::kObject) {
    if (auto obj = ReadObject(top->members)) {
      std::string title = !obj->title.empty() ? obj->title
                          : !obj->name.empty() ? obj->name
                                               : default_title;
      for (size_t n : obj->lists) {
        if (n > 0) return {static_cast<int64_t>(n), title};
      }
      if (obj->elements > 0) return {1, title};
    }
    return {0, default_title};
  }
  if (top->kind != JsonKind::kArray) return {0, default_title};
  JsonArrayShape shape = ScanArrayShape(text);
  if (shape.count == 0) return {0, default_title};
  // A list of drawing elements is one item; otherwise each entry is one.
  if (shape.first.starts_with('{') && HasKeys(shape.first, "type", "x")) return {1, default_title};
  return {static_cast<int64_t>(shape.count), default_title};
}

}  // namespace vellumix::vault
