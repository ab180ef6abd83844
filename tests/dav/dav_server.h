// Real WebDAV servers on loopback, started and stopped by the tests:
// Apache httpd with mod_dav (Basic authentication, optionally a TLS virtual
// host with a self-signed certificate), `rclone serve webdav`, nginx,
// lighttpd, SabreDAV under PHP's built-in server and chezdav. A server
// that cannot start throws, so the test fails instead of passing unseen.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dav/child_process.h"
#include "support/temp_dir.h"

namespace vellumix::testing {

class DavServer {
 public:
  virtual ~DavServer() = default;

  virtual std::string name() const = 0;
  // "http://127.0.0.1:<port>"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // "https://127.0.0.1:<port>" of a server started with TLS.
  std::string tls_url() const { return "https://127.0.0.1:" + std::to_string(tls_port_); }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The folder the server serves.
  std::string root() const { return dir_ / "root"; }

  // Stops and starts the server again on the same port.
  void Stop();
  void Start();

  // Changes behind the server's back, as another program on the NAS would.
  void PutFile(std::string_view rel, std::string_view data) const;
  std::string ReadFile(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  void Remove(std::string_view rel) const;

  // "METHOD /decoded/path" of every request so far (Apache only: it keeps
  // an access log).
  std::vector<std::string> Requests() const;

 protected:
  DavServer();
  virtual std::vector<std::string> command() const = 0;
  // Writes what the server reads at start (its port may have changed).
  virtual void configure() {}
  // Hands a path under root to the user the server runs as.
  virtual void own(const std::string& path) const { (void)path; }
  void startAndWait();
  bool tryStart();

  TempDir dir_;
  int port_;
  int tls_port_ = 0;
  std::string user_ = "vx";
  std::string password_ = "dav-test-pw";
  std::unique_ptr<ChildProcess> process_;
};

// tls: also serve HTTPS on tls_port() with a certificate made for the test.
std::unique_ptr<DavServer> StartApache(bool tls = false);
std::unique_ptr<DavServer> StartRclone();
// Any of the servers by name: "apache", "rclone", "nginx", "lighttpd",
// "sabre-fs" (SabreDAV's files without entity tags), "sabre-fsext" (with
// them) or "chezdav" (Digest login only).
std::unique_ptr<DavServer> StartServer(std::string_view name);

}  // namespace vellumix::testing
