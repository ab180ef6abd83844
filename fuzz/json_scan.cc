// The syntax check must accept or reject any text without failing itself,
// and what it accepts must hold together: every member it reports is a span
// of the text that checks on its own as a value of the reported kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/json_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto top = ScanJson(text);
  if (!top) return 0;
  if (!top->members.empty() && top->kind != JsonKind::kObject) std::abort();
  for (const auto& m : top->members) {
    if (m.raw.data() < text.data() || m.raw.data() + m.raw.size() > text.data() + text.size()) {
      std::abort();
    }
    auto inner = ScanJson(m.raw);
    if (!inner || inner->kind != m.kind) std::abort();
    if (m.kind == JsonKind::kString) (void)DecodeJsonString(m.raw);
  }
  return 0;
}
