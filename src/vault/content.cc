#include "vault/content.h"

#include "base/json_scan.h"
#include "vault/names.h"

namespace vellumix::vault {
namespace {

// The value decodes into a record: an object, or null (which leaves every
// member empty). Anything else is a type error.
Result<JsonTop> ScanRecord(std::string_view data, std::string_view type) {
  auto top = ScanJson(data);
  if (!top) return top;
  if (top->kind != JsonKind::kObject && top->kind != JsonKind::kNull) {
    return Fail(JsonTypeError(top->kind, "", type));
  }
  return top;
}

}  // namespace

Status validateScene(std::string_view data) {
  auto top = ScanRecord(data, "scene");
  if (!top) return Fail(top.error());
  bool type_ok = false;
  bool has_elements = false;
  // A member named twice: the last one counts; null leaves a member as it was.
  for (const auto& m : top->members) {
    if (m.key == "type") {
      if (m.kind == JsonKind::kNull) continue;
      if (m.kind != JsonKind::kString) return Fail(JsonTypeError(m.kind, "type", "string"));
      type_ok = DecodeJsonString(m.raw) == "excalidraw";
    } else if (m.key == "elements") {
      if (m.kind == JsonKind::kNull) {
        has_elements = false;
        continue;
      }
      if (m.kind != JsonKind::kArray) return Fail(JsonTypeError(m.kind, "elements", "list"));
      has_elements = true;
    }
  }
  if (!type_ok) return Fail(Error("missing \"type\":\"excalidraw\""));
  if (!has_elements) return Fail(Error("missing \"elements\""));
  return Ok();
}

Status validateMindMap(std::string_view data) {
  auto top = ScanRecord(data, "mind map");
  if (!top) return Fail(top.error());
  for (const auto& m : top->members) {
    if (m.key == "root") return Ok();
  }
  return Fail(Error("missing \"root\" in mindmap"));
}

Status validateContent(std::string_view rel, std::string_view data) {
  return IsMindMap(rel) ? validateMindMap(data) : validateScene(data);
}

}  // namespace vellumix::vault
