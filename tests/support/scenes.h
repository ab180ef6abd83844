// Small drawings for tests, each telling its versions apart by a marker.
#pragma once

#include <string>
#include <string_view>

namespace vellumix::testing {

// A scene without elements.
inline constexpr std::string_view kScene = R"({"type":"excalidraw","elements":[]})";

// A scene of one element whose id is the marker.
inline std::string Scene(std::string_view marker) {
  return std::string(R"({"type":"excalidraw","elements":[{"id":")") + std::string(marker) + "\"}]}";
}

// A scene without elements that carries the marker in a member of its own.
inline std::string SceneWith(std::string_view marker) {
  return std::string(R"({"type":"excalidraw","elements":[],"marker":")") + std::string(marker) + "\"}";
}

}  // namespace vellumix::testing
