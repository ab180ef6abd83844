/*
 * Trims library texts for storage and recognises package files by extension; the cleaned text is a
 * view into the caller's buffer.
 */
#include "vault/library_text.h"

#include "base/unicode.h"
#include "vault/names.h"

namespace vellumix::vault {

std::string_view cleanLibraryJson(std::string_view text) {
  if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return TrimSpace(text);
}

bool IsPackageFile(std::string_view name) {
  std::string ext = ToLowerEach(Ext(name));
  return ext == ".excalidrawlib" || ext == ".json";
}

}  // namespace vellumix::vault
