#include "app/app.h"
#include "app/platform.h"
#include "base/fs.h"
#include "base/path.h"

namespace vellumix::app {

app::State App::State() {
  std::lock_guard lock(mu_);
  app::State s;
  s.version = std::string(kVersion);
  s.last_file = cfg_.last_file;
  s.portable = !cfg_.vault_rel.empty();
  if (vault_) {
    s.vault = vault_->Root();
    s.is_remote = vault_->IsRemote();
    if (s.is_remote) {
      s.remote_type = cfg_.remote_type;
      s.remote_url = s.vault;
    } else if (!s.last_file.empty() && !fs::Stat(path::Join(s.vault, s.last_file))) {
      s.last_file.clear();
    }
  } else if (cfg_.remote_type == portable::kRemoteTypeWebDAV) {
    s.error = "远程资料库连接失败，请检查网络或重新配置连接。";
  } else if (!cfg_.vault_rel.empty()) {
    s.error = "未找到上次使用的资料库，请确认存储设备已连接或重新选择。";
  }
  return s;
}

}  // namespace vellumix::app
