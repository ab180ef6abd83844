#include "vault/inspect_package.h"

#include <optional>

#include "base/json.h"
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

std::optional<PackageObject> ReadObject(const Json& j) {
  if (j.is_null()) return PackageObject{};
  if (!j.is_object()) return std::nullopt;
  PackageObject out;
  auto text = [&](const char* key, std::string* into) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    if (into) *into = it->get<std::string>();
    return true;
  };
  auto list = [&](const char* key, size_t& into) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    into = it->size();
    return true;
  };
  if (!text("type", nullptr) || !text("name", &out.name) || !text("title", &out.title)) {
    return std::nullopt;
  }
  if (!list("libraryItems", out.lists[0]) || !list("library", out.lists[1]) ||
      !list("library_items", out.lists[2]) || !list("items", out.lists[3]) ||
      !list("elements", out.elements)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

PackageSummary inspectPackageData(std::string_view content, std::string_view filename) {
  std::string default_title(Stem(filename));
  Json j = Json::parse(cleanLibraryJson(content), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return {0, default_title};
  if (auto obj = ReadObject(j)) {
    std::string title = !obj->title.empty() ? obj->title
                        : !obj->name.empty() ? obj->name
                                             : default_title;
    for (size_t n : obj->lists) {
      if (n > 0) return {static_cast<int64_t>(n), title};
    }
    if (obj->elements > 0) return {1, title};
  }
  if (!j.is_array() || j.empty()) return {0, default_title};
  const Json& first = j.front();
  // A list of drawing elements is one item; otherwise each entry is one.
  if (first.is_object() && first.contains("type") && first.contains("x")) return {1, default_title};
  return {static_cast<int64_t>(j.size()), default_title};
}

}  // namespace vellumix::vault
