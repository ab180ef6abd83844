/*
 * Defines the named errors once, so identity tests compare against the same objects everywhere.
 */
#include "app/errors.h"

namespace vellumix::app {

const Error ErrNoVault = Error::Named("还没有打开资料库");
const Error ErrDrawingNotSaved = Error::Named("the drawing could not be saved");

}  // namespace vellumix::app
