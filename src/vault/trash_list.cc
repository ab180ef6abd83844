#include "vault/trash_list.h"

#include "base/json.h"
#include "base/json_scan.h"
#include "vault/names.h"

namespace vellumix::vault {

std::vector<TrashItem> decodeTrashList(std::string_view text) {
  // The scanner's check first: it allocates nothing for deep nesting, which
  // the parser below would hold as one value per bracket.
  if (!ScanJson(JsonTextAsParsed(text))) return {};
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  std::vector<TrashItem> items;
  if (j.is_discarded() || !j.is_array()) return items;
  for (const auto& element : j) {
    auto item = TrashItemFromJson(element);
    if (!item) return {};
    items.push_back(std::move(*item));
  }
  return items;
}

Result<std::string> encodeTrashList(const std::vector<TrashItem>& items, bool null_when_empty) {
  if (items.empty() && null_when_empty) return std::string("null");
  return ToFileJson(ToJson(items));
}

bool usableTrashId(std::string_view id) { return IsPlainName(id); }

}  // namespace vellumix::vault
