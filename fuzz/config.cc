// Reading config.json: any text is read or refused, and what is read comes
// back unchanged through the file form (whose password is always empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/json.h"
#include "portable/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellumix::portable;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = ConfigFromJson(text);
  if (!cfg) return 0;
  auto file_form = vellumix::ToFileJson(ConfigToJson(*cfg));
  if (!file_form) std::abort();
  auto again = ConfigFromJson(*file_form);
  if (!again) std::abort();
  Config want = *cfg;
  if (want.webdav) want.webdav->password.clear();
  if (!(*again == want)) std::abort();
  return 0;
}
