// The exact bytes of a new drawing (139; 72 in a remote vault) and a new
// mind map (127).
#pragma once

#include <cstddef>
#include <string_view>

namespace vellumix::vault {

inline constexpr std::string_view kNewDrawing =
    R"({"type":"excalidraw","version":2,"source":"vellumix","elements":[],)"
    R"("appState":{"gridSize":null,"viewBackgroundColor":"#ffffff"},"files":{}})";

inline constexpr std::string_view kRemoteNewDrawing =
    R"({"type":"excalidraw","version":2,"elements":[],"appState":{},"files":{}})";

inline constexpr std::string_view kNewMindMap =
    R"({"root":{"data":{"text":"中心主题"},"children":[]},"theme":{"template":"classic4"},)"
    R"("layout":"logicalStructure","view":null})";

// Names used when the caller gives none that can be used.
inline constexpr std::string_view kDefaultMindMapName = "新思维导图";
inline constexpr std::string_view kDefaultImportName = "导入画作";

// Whether content is a new file exactly as it was made, untouched: such a
// version is never worth keeping in the history.
inline bool IsUntouchedTemplate(std::string_view content) {
  return content == kNewDrawing || content == kRemoteNewDrawing || content == kNewMindMap;
}
inline constexpr size_t kLargestTemplate = kNewDrawing.size() > kNewMindMap.size() ? kNewDrawing.size() : kNewMindMap.size();

static_assert(kNewDrawing.size() == 139);
static_assert(kNewMindMap.size() == 127);
static_assert(kRemoteNewDrawing.size() == 72);

}  // namespace vellumix::vault
