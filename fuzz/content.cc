// The scene and mind map checks on any bytes: a content that passes is
// always well-formed JSON of the object kind (or null).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/json_scan.h"
#include "vault/content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool scene = static_cast<bool>(vault::validateScene(text));
  bool mind_map = static_cast<bool>(vault::validateMindMap(text));
  if (scene || mind_map) {
    auto top = ScanJson(text);
    if (!top || (top->kind != JsonKind::kObject && top->kind != JsonKind::kNull)) std::abort();
  }
  if (static_cast<bool>(vault::validateContent("a.excalidraw", text)) != scene) std::abort();
  if (static_cast<bool>(vault::validateContent("a.mindmap", text)) != mind_map) std::abort();
  return 0;
}
