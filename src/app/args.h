// Decoding the page's call arguments: a JSON array whose elements are decoded
// into the operation's parameters in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "portable/config.h"

namespace vellumix::app {

// The elements of the arguments array; "" or null means none. A member
// named twice inside an element fails with that element's position.
Result<std::vector<Json>> SplitArgs(std::string_view args_json);

// One element into a parameter; a missing element (nullptr) or null gives
// the empty value. Records match member names exactly and ignore unknown
// members.
Status DecodeArg(const Json* v, std::string& out);
Status DecodeArg(const Json* v, bool& out);
Status DecodeArg(const Json* v, portable::WebDAVConfig& out);

}  // namespace vellumix::app
