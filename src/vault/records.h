// The records the vault operations give, with their JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"

namespace vellumix::vault {

struct Drawing {
  std::string path;
  std::string rel;
  std::string data;
  std::string fingerprint;
};

struct Entry {
  std::string name;
  std::string path;
  bool dir = false;
  int64_t size = 0;
  Time mod;
};

struct TreeNode {
  std::string name;
  std::string path;
  bool dir = false;
  int64_t size = 0;
  Time mod;
  std::vector<TreeNode> children;  // "children" left out when empty
};

struct TrashItem {
  std::string id;
  std::string original_path;
  std::string name;
  bool dir = false;
  Time deleted_at;
  int64_t size = 0;
};

struct LibraryPackage {
  std::string filename;
  std::string title;
  int64_t item_count = 0;
  int64_t size = 0;
  Time mod;
};

Json ToJson(const Drawing& d);
Json ToJson(const Entry& e);
Json ToJson(const TreeNode& n);
// A tree as ToJson wrote it; refused when anything is missing or of the
// wrong kind.
Result<TreeNode> TreeNodeFromJson(const Json& j);
Json ToJson(const TrashItem& t);
Json ToJson(const LibraryPackage& p);

// A list of records as a JSON array ([] when empty).
template <typename T>
Json ToJson(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(ToJson(item));
  return out;
}

// A trash entry as the trash list file holds it; members of the wrong type
// make the whole entry unreadable.
Result<TrashItem> TrashItemFromJson(const Json& j);

}  // namespace vellumix::vault
