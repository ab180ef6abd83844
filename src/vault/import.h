// Checking and naming a drawing brought in from outside; both vault kinds
// store imports this way.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vellumix::vault {

struct ImportedDrawing {
  std::string stem;          // a usable name without the ".excalidraw" extension
  std::string_view content;  // the bytes to store: the input less a byte-order mark
};

// Refuses libraries, anything that is not a scene and anything larger than
// a drawing may be (kMaxDrawingBytes); cleans the suggested name into a stem
// that the name rule accepts.
Result<ImportedDrawing> prepareImportedDrawing(std::string_view name, std::string_view content);

}  // namespace vellumix::vault
