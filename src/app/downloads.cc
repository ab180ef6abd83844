/*
 * Asks the user where to save a download and returns the chosen path, or an empty string when
 * nothing was chosen.
 */
#include "app/app.h"
#include "base/format.h"
#include "base/path.h"

namespace vellumix::app {

Result<std::string> App::ChooseDownloadTarget(const std::string& suggested) {
  // Only a name is suggested: the page never picks the folder.
  std::string name = path::Base(suggested);
  if (name.empty() || name == "." || name == "..") name = "download";
  std::vector<FileFilter> filters;
  // The filter needs text on both sides of the last dot: "a.b.png" gives "*.png", while ".png" and
  // "name." give none.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
    const std::string ext = name.substr(dot + 1);
    filters.push_back({Sprintf("*.%s", ext), {ext}});
  }
  auto chosen = shell_->ShowDialog({
      .kind = DialogKind::kSave,
      .title = "保存文件",
      .button = "保存",
      .start = name,
      .filters = std::move(filters),
  });
  if (!chosen) return Fail(chosen.error());
  if (chosen->empty()) return std::string();
  return chosen->front();
}

}  // namespace vellumix::app
