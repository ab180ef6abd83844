/*
 * Turns vault records into JSON and reads trees and trash entries back. TreeNodeFromJson insists
 * on its five basic members, while TrashItemFromJson lets a missing or null member keep its
 * default and refuses wrong kinds. The readers look up the same key strings that the writers set,
 * so a key has to change on both sides together.
 */
#include "vault/records.h"

#include "base/format.h"

namespace vellumix::vault {

Json ToJson(const Drawing& d) {
  Json j = Json::object();
  j["path"] = d.path;
  j["rel"] = d.rel;
  j["data"] = d.data;
  j["fingerprint"] = d.fingerprint;
  return j;
}

namespace {

// A tree node starts with the members of a listing entry, in the same order.
template <typename T>
Json EntryMembers(const T& e) {
  Json j = Json::object();
  j["name"] = e.name;
  j["path"] = e.path;
  j["dir"] = e.dir;
  j["size"] = e.size;
  j["mod"] = FormatRFC3339(e.mod);
  return j;
}

}  // namespace

Json ToJson(const Entry& e) { return EntryMembers(e); }

Json ToJson(const TreeNode& n) {
  Json j = EntryMembers(n);
  // The list overload calls back here for each child, so the whole subtree is written. An empty
  // folder also lacks "children"; only "dir" tells it from a file.
  if (!n.children.empty()) j["children"] = ToJson(n.children);
  return j;
}

Result<TreeNode> TreeNodeFromJson(const Json& j) {
  const auto member = [&](const char* name, Json::value_t kind) {
    auto it = j.find(name);
    // The parser stores a non-negative number such as 5 as unsigned, which differs from
    // number_integer; is_number_integer accepts both forms.
    return it != j.end() && (it->type() == kind || (kind == Json::value_t::number_integer && it->is_number_integer()));
  };
  using K = Json::value_t;
  if (!j.is_object() || !member("name", K::string) || !member("path", K::string) || !member("dir", K::boolean) ||
      !member("size", K::number_integer) || !member("mod", K::string)) {
    return Fail(Errorf("not a tree node"));
  }
  // A "mod" text that cannot be parsed does not refuse the node; it becomes the default Time.
  auto mod = ParseRFC3339(j["mod"].get<std::string>());
  TreeNode n{j["name"].get<std::string>(), j["path"].get<std::string>(), j["dir"].get<bool>(),
             j["size"].get<int64_t>(), mod ? *mod : Time{}, {}};
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) return Fail(Errorf("not a tree node"));
    for (const Json& c : *it) {
      auto child = TreeNodeFromJson(c);
      // One bad descendant refuses the whole tree, as the error passes up through every level.
      if (!child) return child;
      n.children.push_back(std::move(*child));
    }
  }
  return n;
}

Json ToJson(const TrashItem& t) {
  Json j = Json::object();
  j["id"] = t.id;
  j["originalPath"] = t.original_path;
  j["name"] = t.name;
  j["dir"] = t.dir;
  j["deletedAt"] = FormatRFC3339(t.deleted_at);
  j["size"] = t.size;
  return j;
}

Json ToJson(const LibraryPackage& p) {
  Json j = Json::object();
  j["filename"] = p.filename;
  j["title"] = p.title;
  j["itemCount"] = p.item_count;
  j["size"] = p.size;
  j["mod"] = FormatRFC3339(p.mod);
  return j;
}

Result<TrashItem> TrashItemFromJson(const Json& j) {
  // A null entry counts as readable, so a list holding only null gives one item with default
  // members.
  if (j.is_null()) return TrashItem{};
  if (!j.is_object()) return Fail(Error("trash entry is not an object"));
  TrashItem t;
  auto text = [&](const char* key, std::string& out) -> Status {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return Ok();
    if (!it->is_string()) return Fail(Errorf("trash entry member %q is not a text", key));
    out = it->get<std::string>();
    return Ok();
  };
  auto integer = [&](const char* key, int64_t& out) -> Status {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return Ok();
    if (!it->is_number_integer()) return Fail(Errorf("trash entry member %q is not an integer", key));
    out = it->get<int64_t>();
    return Ok();
  };
  std::string deleted;
  // All five reads run before the loop starts; the first failure in this order is the one
  // reported.
  for (auto s : {text("id", t.id), text("originalPath", t.original_path), text("name", t.name),
                 text("deletedAt", deleted), integer("size", t.size)}) {
    if (!s) return Fail(s.error());
  }
  if (auto it = j.find("dir"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return Fail(Error("trash entry member \"dir\" is not a boolean"));
    t.dir = it->get<bool>();
  }
  // Empty text counts as no time given, but other text that cannot be parsed refuses the entry.
  if (!deleted.empty()) {
    auto when = ParseRFC3339(deleted);
    if (!when) return Fail(when.error());
    t.deleted_at = *when;
  }
  return t;
}

}  // namespace vellumix::vault
