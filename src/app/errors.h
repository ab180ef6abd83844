// The application's named errors, tested by identity through any wrapping.
#pragma once

#include "base/error.h"

namespace vellumix::app {

extern const Error ErrNoVault;           // "还没有打开资料库"
extern const Error ErrDrawingNotSaved;   // "the drawing could not be saved"

}  // namespace vellumix::app
