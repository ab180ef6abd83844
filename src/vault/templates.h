// The exact bytes of a new drawing (139) and a new mind map (127).
#pragma once

#include <string_view>

namespace vellumix::vault {

inline constexpr std::string_view kNewDrawing =
    R"({"type":"excalidraw","version":2,"source":"vellumix","elements":[],)"
    R"("appState":{"gridSize":null,"viewBackgroundColor":"#ffffff"},"files":{}})";

inline constexpr std::string_view kNewMindMap =
    R"({"root":{"data":{"text":"中心主题"},"children":[]},"theme":{"template":"classic4"},)"
    R"("layout":"logicalStructure","view":null})";

// Names used when the caller gives none that can be used.
inline constexpr std::string_view kDefaultMindMapName = "新思维导图";
inline constexpr std::string_view kDefaultImportName = "导入画作";

static_assert(kNewDrawing.size() == 139);
static_assert(kNewMindMap.size() == 127);

}  // namespace vellumix::vault
