// Library package inspection on any content; the first line of the input
// is the file name. Nesting past the JSON scanner's depth limit and any
// number of items cost no memory beyond the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vault/inspect_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string_view filename = cut == std::string_view::npos ? "a.excalidrawlib" : input.substr(0, cut);
  std::string_view content = cut == std::string_view::npos ? input : input.substr(cut + 1);
  auto summary = vellumix::vault::inspectPackageData(content, filename);
  // Counted from the text: every item takes at least one byte of it.
  if (summary.item_count < 0 || static_cast<size_t>(summary.item_count) > content.size()) std::abort();
  return 0;
}
