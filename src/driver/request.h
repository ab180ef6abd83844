// The driver's usual request line, {"id": ..., "method": "App.<Op>",
// "args": [texts, null, true, false]}, read in one pass: its texts are
// decoded straight from the line into the strings the operation receives,
// with no separate syntax check before.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/args.h"

namespace vellumix::driver {

struct PlainRequest {
  std::string_view id;  // the id's JSON text: a number or a string
  std::string method;
  std::vector<app::PlainArg> args;
};

// nullopt for anything else: other members, a member given twice, other
// kinds of arguments, or any fault. The general reading of the line then
// gives the exact answer, error messages included.
std::optional<PlainRequest> ReadPlainRequest(std::string_view line);

}  // namespace vellumix::driver
