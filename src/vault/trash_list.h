// The trash list file's text: a JSON array of trash entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vault/records.h"

namespace vellumix::vault {

// Lenient reading: text that is not an array (or is null) gives an empty
// list, and so does an array with any entry that cannot be read, or text
// nested deeper than the JSON scanner allows.
std::vector<TrashItem> decodeTrashList(std::string_view text);

// The file form (two-space indent); an empty list as "null" when
// null_when_empty, else as "[]".
Result<std::string> encodeTrashList(const std::vector<TrashItem>& items, bool null_when_empty);

// The entry's ID names something in the trash folder only when it is one
// plain name: the list can be edited by anyone.
bool usableTrashId(std::string_view id);

}  // namespace vellumix::vault
