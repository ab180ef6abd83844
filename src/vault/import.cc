/*
 * Turns outside bytes and a suggested name into a drawing ready to be stored, without touching the
 * disk. The size is checked before the content is looked at; then a byte-order mark is cut off,
 * library packages are refused with a hint of their own, and the rest must pass the scene check.
 * The name never causes a refusal: it is cleaned into a stem or replaced by the default. The
 * returned content is a view into the caller's buffer, which must outlive the result.
 */
#include "vault/import.h"

#include "base/format.h"
#include "base/fs.h"
#include "base/limits.h"
#include "base/json_scan.h"
#include "base/unicode.h"
#include "vault/content.h"
#include "vault/names.h"
#include "vault/templates.h"

namespace vellumix::vault {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A JSON object whose "type" is exactly "excalidrawlib".
bool IsLibrary(std::string_view content) {
  auto top = ScanJson(content);
  if (!top || top->kind != JsonKind::kObject) return false;
  bool library = false;
  for (const auto& m : top->members) {
    // With repeated keys a later text overrides an earlier one, while a null leaves the earlier
    // answer standing.
    if (m.key != "type" || m.kind == JsonKind::kNull) continue;
    if (m.kind != JsonKind::kString) return false;  // does not decode as a text
    library = DecodeJsonString(m.raw) == "excalidrawlib";
  }
  return library;
}

// Only s is folded to lower case, so suffix must be given in lower case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s = s.substr(s.size() - suffix.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// For example "art/Plan?.JSON" loses its folder, then its extension, and ends as "Plan_".
std::string CleanImportName(std::string_view name) {
  name = TrimSpace(name);
  if (size_t k = name.find_last_of("/\\"); k != std::string_view::npos) name.remove_prefix(k + 1);
  if (EndsWithNoCase(name, ".excalidraw")) {
    name.remove_suffix(11);
  } else if (EndsWithNoCase(name, ".json")) {
    name.remove_suffix(5);
  }
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n;
    char32_t c = DecodeUtf8(name, i, n);
    // A length of 0 marks a byte that does not decode; stepping over just that byte keeps the loop
    // moving.
    if (n == 0) {
      AppendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (c < 0x20 || (c < 0x80 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) !=
                                     std::string_view::npos)) {
      out += '_';
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  std::string_view trimmed = TrimSpace(out);
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) {
    trimmed.remove_suffix(1);
  }
  std::string stem(trimmed);
  // The rule is tested with the extension on, as that is the name the file will carry.
  if (stem.empty() || !ValidName(stem + ".excalidraw")) return std::string(kDefaultImportName);
  return stem;
}

}  // namespace

Result<ImportedDrawing> prepareImportedDrawing(std::string_view name, std::string_view content) {
  if (content.size() > kMaxDrawingBytes) {
    return Fail(Errorf("该文件大于 %s，不能导入", fs::SizeLimitText(kMaxDrawingBytes)));
  }
  if (content.starts_with(kBom)) content.remove_prefix(kBom.size());
  if (IsLibrary(content)) {
    return Fail(Error("该文件是 Excalidraw 素材包 (.excalidrawlib)，请通过左下角「素材库」导入"));
  }
  if (auto ok = validateScene(content); !ok) {
    return Fail(Errorf("不是有效的 Excalidraw 画作文件: %w", ok.error()));
  }
  return ImportedDrawing{CleanImportName(name), content};
}

}  // namespace vellumix::vault
