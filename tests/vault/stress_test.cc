// Many threads saving, reading, renaming, trashing and restoring in one vault
// at once: no file is lost or torn, and no trash entry appears twice.
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/path.h"
#include "local_vault_fixture.h"
#include "vault/content.h"

namespace vellumix::vault {
namespace {

constexpr int kFiles = 6;
constexpr int kThreads = 6;
constexpr int kOpsPerThread = 40;

std::string FileName(int file, bool alt) {
  return (alt ? "g" : "f") + std::to_string(file) + ".excalidraw";
}

// Every version of file i carries "file-i-" so survivors can be told apart.
std::string Version(int file, int thread, int op) {
  return SceneWith("file-" + std::to_string(file) + "-t" + std::to_string(thread) + "-o" +
                   std::to_string(op) + std::string(2000, 'p'));
}

// All visible drawings, walked on disk.
void Collect(const std::string& dir, std::vector<std::string>& out) {
  auto names = fs::ReadDirNames(dir).value();
  for (const auto& name : names) {
    std::string p = path::Join(dir, name);
    if (name == ".vellumix") continue;
    if (fs::Lstat(p)->is_dir) {
      Collect(p, out);
    } else {
      out.push_back(p);
    }
  }
}

TEST_F(LocalVaultTest, ConcurrentOperationsLoseNothing) {
  ASSERT_TRUE(fs::Mkdir(dir_ / "sub", 0755));
  for (int i = 0; i < kFiles; ++i) dir_.Write(FileName(i, false), Version(i, 0, 0));

  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      for (int op = 1; op <= kOpsPerThread; ++op) {
        int file = static_cast<int>(rng() % kFiles);
        bool alt = rng() % 2;
        std::string rel = FileName(file, alt);
        switch (rng() % 6) {
          case 0:
          case 1: {  // read, then save on top of what was read
            auto d = v().Read(rel);
            if (!d) break;
            if (!validateScene(d->data) || d->data.find("file-" + std::to_string(file) + "-") ==
                                               std::string::npos) {
              ++torn;
            }
            (void)v().Save(rel, Version(file, t, op), d->fingerprint);
            break;
          }
          case 2:
            (void)v().Rename(rel, FileName(file, !alt));
            break;
          case 3:
            (void)v().Trash(rel);
            break;
          case 4: {
            auto items = v().ListTrash();
            if (items && !items->empty()) (void)v().RestoreTrash((*items)[rng() % items->size()].id);
            break;
          }
          case 5:
            (void)v().Move(rel, rng() % 2 ? "sub" : "");
            break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);

  // trash.json never holds an entry twice.
  std::string list = dir_.Exists(".vellumix/trash.json") ? dir_.Read(".vellumix/trash.json") : "[]";
  Json j = Json::parse(list);
  std::set<std::string> ids;
  for (const auto& e : j) EXPECT_TRUE(ids.insert(e["id"].get<std::string>()).second);

  // Put everything back; then every file is still there, whole.
  auto trashed = v().ListTrash().value();
  for (const auto& item : trashed) ASSERT_TRUE(v().RestoreTrash(item.id).has_value());
  EXPECT_TRUE(fs::ReadDirNames(dir_ / ".vellumix/trash").value_or(std::vector<std::string>{}).empty());
  std::vector<std::string> files;
  Collect(dir_.path(), files);
  std::vector<int> found(kFiles, 0);
  for (const auto& f : files) {
    std::string name = path::Base(f);
    EXPECT_FALSE(name.starts_with(".vellumix-")) << "temporary left behind: " << f;
    std::string data = fs::ReadFile(f).value();
    EXPECT_TRUE(validateScene(data)) << f;
    for (int i = 0; i < kFiles; ++i) found[i] += data.find("file-" + std::to_string(i) + "-") != std::string::npos;
  }
  for (int i = 0; i < kFiles; ++i) EXPECT_GE(found[i], 1) << "file " << i << " was lost";
}

}  // namespace
}  // namespace vellumix::vault
