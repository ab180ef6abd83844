/*
 * Joins and compares vault-relative paths as plain text; CleanRel trims only the ends, and
 * AtOrUnder trims nothing, so it needs cleaned paths.
 */
#include "vault/rel_path.h"

namespace vellumix::vault {

std::string CleanRel(std::string_view rel) {
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  return std::string(rel);
}

std::string childPath(std::string_view dir, std::string_view name) {
  std::string out = CleanRel(dir);
  if (!out.empty()) out += '/';
  out += name;
  return out;
}

bool AtOrUnder(std::string_view rel, std::string_view base) {
  if (base.empty()) return true;
  // The slash test keeps "notes2/a" from counting as inside "notes".
  return rel == base || (rel.size() > base.size() && rel.starts_with(base) && rel[base.size()] == '/');
}

}  // namespace vellumix::vault
