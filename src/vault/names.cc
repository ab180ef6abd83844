/*
 * Checks, classifies and orders item names as text alone, without looking at the disk. ValidName
 * is the strict rule for a name about to be created, while IsPlainName is looser and only keeps a
 * name from being read as a path. Ext feeds both the kind checks and Stem, and ListingKey supplies
 * the keys that the two sort overloads share through SortItems.
 */
#include "vault/names.h"

#include <algorithm>

#include "base/format.h"
#include "base/path.h"
#include "base/unicode.h"
#include "vault/rel_path.h"

namespace vellumix::vault {

std::string_view Ext(std::string_view name_or_path) { return path::Ext(name_or_path); }

std::string_view Stem(std::string_view name) {
  return name.substr(0, name.size() - Ext(name).size());
}

Status ValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return Fail(Errorf("invalid name %q", name));
  if (name.find_first_of("/\\:*?\"<>|") != std::string_view::npos) {
    return Fail(Errorf("name %q contains a character Windows does not allow", name));
  }
  auto ends_badly = [](std::string_view s) {
    return !s.empty() && (s.back() == ' ' || s.back() == '.');
  };
  std::string_view before_dot = name;
  // The part before the last dot is checked too, so "note .txt" is refused because "note " ends in
  // a space. A dot at position 0 does not split the name.
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    before_dot = name.substr(0, dot);
  }
  if (ends_badly(name) || ends_badly(before_dot)) {
    return Fail(Errorf("name %q may not end with a space or a dot", name));
  }
  for (size_t i = 0; i < name.size();) {
    size_t n;
    char32_t c = DecodeUtf8(name, i, n);
    if (n == 0) {
      ++i;  // invalid bytes are not control characters
      continue;
    }
    if (c < 0x20) return Fail(Errorf("name %q contains a control character", name));
    i += n;
  }
  // Upper-casing the stem makes the match ignore case and extension: "con.txt" gives "CON" and is
  // refused, "lpt1" likewise, while "COM0" and "COM10" pass.
  std::string stem = ToUpperFull(Stem(name));
  bool reserved = stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL";
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
      stem[3] >= '1' && stem[3] <= '9') {
    reserved = true;
  }
  if (reserved) return Fail(Errorf("name %q is reserved on Windows", name));
  return Ok();
}

bool IsSupportedFile(std::string_view name_or_path) {
  std::string ext = ToLowerEach(Ext(name_or_path));
  return ext == ".excalidraw" || ext == ".mindmap" || ext == ".smm";
}

bool IsMindMap(std::string_view name_or_path) {
  std::string ext = ToLowerEach(Ext(name_or_path));
  return ext == ".mindmap" || ext == ".smm";
}

bool IsHiddenName(std::string_view name) {
  return name == ".vellumix" || (name.size() > 9 && name.starts_with(".vellumix-")) ||
         name.starts_with("~$");
}

bool IsPlainName(std::string_view name) {
  // A NUL byte would end the name early for the system, naming another file.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string ListingKey(std::string_view name) { return ToLowerEach(name); }

namespace {

// Sorts by precomputed keys so each name is lower-cased once.
template <typename T>
void SortItems(std::vector<T>& items) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(ListingKey(items[i].name), i);
  // The comparison reads items through the stored indexes, so items must stay unmoved until the
  // sort has ended. Equal keys, as from "A" and "a", have no fixed order between them.
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    bool da = items[a.second].dir, db = items[b.second].dir;
    if (da != db) return da;
    return a.first < b.first;
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  // Each index occurs once in keys, so no item is moved from twice.
  for (auto& k : keys) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

}  // namespace

void SortByListingOrder(std::vector<Entry>& entries) { SortItems(entries); }
void SortByListingOrder(std::vector<TreeNode>& nodes) { SortItems(nodes); }

std::string parentRel(std::string_view given) {
  std::string rel = CleanRel(given);
  size_t k = rel.rfind('/');
  // With no slash left after cleaning, the item lies at the top: "/a/" gives "", while "a/b/c/"
  // gives "a/b".
  if (k == std::string::npos) return "";
  return rel.substr(0, k);
}

}  // namespace vellumix::vault
