/*
 * Looks up, sets and removes headers in a request's list, with names matched regardless of case.
 */
#include "webdav/request.h"

#include <strings.h>

namespace vellumix::webdav {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // Sizes are compared first, since strncasecmp bounded by a's length would take "Depth" for a
  // match of "Depth-X" and could read past a shorter b.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) return v;
  }
  return {};
}

void Request::SetHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (sameName(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

void Request::RemoveHeader(std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
}

}  // namespace vellumix::webdav
