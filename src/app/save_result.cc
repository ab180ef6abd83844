/*
 * Sorts a save's result into the states the page knows: success carries the new fingerprint,
 * failure a text to show. The stale cases replace the error's own message with a fixed one, while
 * other failures pass it on.
 */
#include "app/save_result.h"

#include "vault/errors.h"

namespace vellumix::app {

SaveResult SaveOutcome(const Result<std::string>& saved) {
  if (saved) return {.fingerprint = *saved, .state = "saved"};
  const Error& err = saved.error();
  if (Is(err, vault::ErrFileChanged)) {
    return {.state = "stale", .error = "检测到外部修改，本次未覆盖。"};
  }
  if (Is(err, vault::ErrNameTaken)) return {.state = "stale", .error = "存在同名文件，本次未覆盖。"};
  return {.state = "failed", .error = err.message()};
}

SaveResult ForceSaveOutcome(const Result<std::string>& saved, const std::string& conflict) {
  if (saved) return {.fingerprint = *saved, .conflict = conflict, .state = "saved"};
  return {.conflict = conflict, .state = "failed", .error = saved.error().message()};
}

}  // namespace vellumix::app
