// Content checks run before a drawing or mind map is read back or stored.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vellumix::vault {

// An Excalidraw scene: "type" exactly "excalidraw" and an "elements" list.
Status validateScene(std::string_view data);

// A mind map: an object with a "root" member.
Status validateMindMap(std::string_view data);

// The mind map check for ".mindmap" and ".smm" paths, else the scene check.
Status validateContent(std::string_view rel, std::string_view data);

}  // namespace vellumix::vault
