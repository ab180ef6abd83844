// Names and paths inside a vault: the rule for new names, file kinds, hidden
// names, listing order and the parent of a vault-relative path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vault/records.h"

namespace vellumix::vault {

// The extension (from the last "." after the last "/", dot included) and the
// stem (the last element without its extension).
std::string_view Ext(std::string_view name_or_path);
std::string_view Stem(std::string_view name);

// The rule for a single new name (file, folder or package).
Status ValidName(std::string_view name);

// The extension, lower-cased, is ".excalidraw", ".mindmap" or ".smm".
bool IsSupportedFile(std::string_view name_or_path);
// The extension, lower-cased, is ".mindmap" or ".smm".
bool IsMindMap(std::string_view name_or_path);

// Left out of listings: ".vellumix", ".vellumix-…" (longer than nine
// characters) and "~$…".
bool IsHiddenName(std::string_view name);

// A single plain name that may be joined to a folder path: not empty, not
// "." or "..", no slash, backslash or NUL byte. For names read from outside.
bool IsPlainName(std::string_view name);

// The sort key of the listing order: the name lower-cased.
std::string ListingKey(std::string_view name);

// Folders first, then files; each group by ListingKey, byte by byte.
void SortByListingOrder(std::vector<Entry>& entries);
void SortByListingOrder(std::vector<TreeNode>& nodes);

// The folder that holds the item: outer slashes dropped, then everything
// before the last "/" ("" for the root).
std::string parentRel(std::string_view rel);

}  // namespace vellumix::vault
