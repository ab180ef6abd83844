// The client against real WebDAV servers started by the test: Apache httpd
// with mod_dav and `rclone serve webdav`.
#include <gtest/gtest.h>

#include "dav/dav_server.h"
#include "webdav/client.h"

namespace vellumix::webdav {
namespace {

using testing::DavServer;

Deadline soon() { return Deadline::After(std::chrono::seconds(30)); }

class RealServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server_ = GetParam() == "apache" ? testing::StartApache() : testing::StartRclone();
    auto c = NewClient({.endpoint = server_->url(), .user = server_->user(), .password = server_->password()});
    ASSERT_TRUE(c);
    client_ = std::move(*c);
  }
  std::unique_ptr<DavServer> server_;
  std::unique_ptr<Client> client_;
};

std::string bigDrawing(size_t size) {
  std::string s = "{\"type\":\"excalidraw\",\"elements\":[";
  while (s.size() + 40 < size) s += "{\"id\":\"" + std::to_string(s.size()) + "\",\"x\":1},";
  s.back() = ']';
  s += "}";
  return s;
}

TEST_P(RealServerTest, RoundTrip) {
  const std::string dir = "我的 画/子 文件夹";
  const std::string file = dir + "/草图 #1 100%?.excalidraw";
  const std::string data = bigDrawing(5 << 20);

  ASSERT_TRUE(client_->Ping(soon()));
  ASSERT_TRUE(client_->MkdirAll(soon(), dir)) << "mkdir";
  ASSERT_TRUE(client_->MkdirAll(soon(), dir)) << "existing levels are no failure";
  auto tag1 = client_->WriteFile(soon(), file, data, "");
  ASSERT_TRUE(tag1) << tag1.error().message();
  EXPECT_EQ(server_->ReadFile(file), data);

  auto got = client_->ReadFile(soon(), file);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->data, data);
  EXPECT_FALSE(got->etag.empty());

  auto fi = client_->Stat(soon(), file);
  ASSERT_TRUE(fi) << fi.error().message();
  EXPECT_EQ(fi->path, "/" + file);
  EXPECT_EQ(fi->name, "草图 #1 100%?.excalidraw");
  EXPECT_FALSE(fi->is_dir);
  EXPECT_EQ(fi->size, static_cast<int64_t>(data.size()));
  EXPECT_FALSE(fi->mod_time.IsZero());
  EXPECT_EQ(fi->etag, got->etag);

  auto dir_info = client_->Stat(soon(), dir);
  ASSERT_TRUE(dir_info) << dir_info.error().message();
  EXPECT_TRUE(dir_info->is_dir);

  // Content that changes changes the entity tag.
  ASSERT_TRUE(client_->WriteFile(soon(), file, data + " ", ""));
  auto fi2 = client_->Stat(soon(), file);
  ASSERT_TRUE(fi2);
  EXPECT_NE(fi2->etag, fi->etag);

  ASSERT_TRUE(client_->WriteFile(soon(), dir + "/b.excalidraw", "{}", ""));
  auto list = client_->ReadDir(soon(), dir);
  ASSERT_TRUE(list) << list.error().message();
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.excalidraw", "草图 #1 100%?.excalidraw"}));

  auto root = client_->ReadDir(soon(), "");
  ASSERT_TRUE(root) << root.error().message();
  ASSERT_EQ(root->size(), 1u);
  EXPECT_EQ(root->at(0).name, "我的 画");
  EXPECT_TRUE(root->at(0).is_dir);

  // No overwrite onto an existing file.
  auto taken = client_->Move(soon(), dir + "/b.excalidraw", file, false);
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().Is(ErrPreconditionFailed)) << taken.error().message();
  ASSERT_TRUE(client_->Move(soon(), dir + "/b.excalidraw", dir + "/c d.excalidraw", false));
  EXPECT_TRUE(server_->Exists(dir + "/c d.excalidraw"));

  ASSERT_TRUE(client_->Delete(soon(), dir + "/c d.excalidraw"));
  EXPECT_FALSE(server_->Exists(dir + "/c d.excalidraw"));
  ASSERT_TRUE(client_->Delete(soon(), dir + "/c d.excalidraw")) << "deleting what is gone";
  auto gone = client_->Stat(soon(), dir + "/c d.excalidraw");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(ErrNotFound)) << gone.error().message();
  auto gone_read = client_->ReadFile(soon(), "nothing.excalidraw");
  ASSERT_FALSE(gone_read);
  EXPECT_TRUE(gone_read.error().Is(ErrNotFound));
}

TEST_P(RealServerTest, WrongPassword) {
  auto c = NewClient({.endpoint = server_->url(), .user = server_->user(), .password = "wrong"});
  ASSERT_TRUE(c);
  auto st = (*c)->Stat(soon(), "");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(ErrAuthDenied)) << st.error().message();
  auto ping = (*c)->Ping(soon());
  if (GetParam() == "rclone") {
    // rclone answers OPTIONS before it checks credentials:
    //   HTTP/1.1 200 OK
    //   Allow: OPTIONS, LOCK, DELETE, PROPPATCH, COPY, MOVE, UNLOCK, PROPFIND
    // so only the first real request finds the wrong password.
    EXPECT_TRUE(ping);
  } else {
    ASSERT_FALSE(ping);
    EXPECT_EQ(ping.error().message(), "群晖 WebDAV 认证失败，请检查用户名或密码 (HTTP 401)");
  }
}

TEST_P(RealServerTest, EndpointPathAndCreateOnce) {
  ASSERT_TRUE(client_->Mkdir(soon(), "dav"));
  auto c = NewClient({.endpoint = server_->url() + "/dav/", .user = server_->user(), .password = server_->password()});
  ASSERT_TRUE(c);
  ASSERT_TRUE((*c)->CreateFile(soon(), "new.excalidraw", "{}"));
  EXPECT_EQ(server_->ReadFile("dav/new.excalidraw"), "{}");
  auto again = (*c)->CreateFile(soon(), "new.excalidraw", "{\"x\":1}");
  if (GetParam() == "apache") {
    // Apache honours "If-None-Match: *": the first file stays.
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().Is(ErrPreconditionFailed));
    EXPECT_EQ(server_->ReadFile("dav/new.excalidraw"), "{}");
  }
  auto list = (*c)->ReadDir(soon(), "/");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->at(0).path, "/dav/new.excalidraw");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerTest, ::testing::Values("apache", "rclone"),
                         [](const auto& info) { return info.param; });

TEST(TlsServerTest, VerificationRefusesASelfSignedCertificate) {
  auto server = testing::StartApache(/*tls=*/true);
  Config cfg{.endpoint = server->tls_url(), .user = server->user(), .password = server->password()};
  auto checked = NewClient(cfg);
  ASSERT_TRUE(checked);
  auto refused = (*checked)->Stat(soon(), "");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("PROPFIND 请求失败: ")) << refused.error().message();

  cfg.insecure_skip_verify = true;
  auto trusting = NewClient(cfg);
  ASSERT_TRUE(trusting);
  ASSERT_TRUE((*trusting)->WriteFile(soon(), "t.excalidraw", "{}", ""));
  auto fi = (*trusting)->Stat(soon(), "t.excalidraw");
  ASSERT_TRUE(fi) << fi.error().message();
  EXPECT_EQ(fi->size, 2);
}

}  // namespace
}  // namespace vellumix::webdav
