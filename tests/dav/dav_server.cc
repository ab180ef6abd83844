/*
 * Runs several WebDAV servers as child processes, each in a temporary directory with its own
 * files, and lets tests change the served folder directly on disk. A constructor prepares folders
 * and logins, then calls startAndWait, which repeats tryStart: write the configuration, launch
 * command(), wait for the port and check that the child still lives. The subclasses supply the
 * configuration, the command line and, where the server drops to another user, the ownership
 * change. They all share dir_, port_ and process_, so anything that depends on a port has to be
 * produced anew for each attempt.
 */
#include "dav/dav_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"

namespace vellumix::testing {

namespace {

// A file that cannot be opened reads as an empty string, not as an error. startAndWait relies on
// this, since not every server writes an error.log.
std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(const std::string& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
}

// For preparation steps that must succeed: a program that could not be run and one that exited
// with a nonzero code both end in an exception, which carries the program's error text when there
// is one.
void run(const std::vector<std::string>& argv) {
  auto out = RunProgram(argv, "");
  if (!out || out->exit_code != 0) {
    throw std::runtime_error("command failed: " + argv[0] + ": " + (out ? out->err : out.error().message()));
  }
}

// Hands path to the user web servers run as, when the test runs as root
// (the servers then drop to that user).
void ownByWebUser(const std::string& path) {
  if (::geteuid() != 0) return;
  // getpwnam_r: servers are prepared on several threads at once.
  passwd entry{};
  passwd* pw = nullptr;
  char buf[4096];
  // An unknown user is no error for getpwnam_r: it returns 0 and leaves pw null, so both have to
  // be checked.
  if (::getpwnam_r("www-data", &entry, buf, sizeof buf, &pw) != 0 || !pw) {
    throw std::runtime_error("no www-data user for the web server");
  }
  // lchown changes a symbolic link itself and not the file it points to.
  if (::lchown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
    throw std::runtime_error("cannot hand " + path + " to www-data");
  }
}

// Folders of the server's own (root, locks, temporary files), handed to
// the web user, and a password file for user:password.
void prepareFolders(const TempDir& dir, std::initializer_list<const char*> subs) {
  ::chmod(dir.path().c_str(), 0755);
  // Only the subfolders change owner. The temporary directory stays with the test's user, and mode
  // 0755 lets the web user pass through it.
  for (const char* sub : subs) {
    ::mkdir((dir / sub).c_str(), 0755);
    ownByWebUser(dir / sub);
  }
}

void writeHtpasswd(const std::string& file, const std::string& user, const std::string& password) {
  // -c creates the file and -b takes the password from the command line, so htpasswd does not
  // prompt. The mode set afterwards lets the web user read the file.
  run({"htpasswd", "-bc", file, user, password});
  ::chmod(file.c_str(), 0644);
}

// Apache httpd with mod_dav and Basic login. The constructor calls startAndWait last, and the base
// constructor could not do it: configure() and command() are virtual and reach this class only
// once its own construction has begun.
class Apache final : public DavServer {
 public:
  explicit Apache(bool tls) {
    // Has to be set before startAndWait, because config() and tryStart take a nonzero tls_port_ as
    // the sign that TLS is wanted.
    if (tls) tls_port_ = FreePort();
    ::chmod(dir_.path().c_str(), 0755);
    for (const char* sub : {"root", "lock", "run"}) ::mkdir((dir_ / sub).c_str(), 0755);
    // The worker processes write to these two: served files in root, the lock database in lock.
    // The run folder keeps the test's user as its owner.
    own(dir_ / "root");
    own(dir_ / "lock");
    run({"htpasswd", "-bc", dir_ / "htpasswd", user_, password_});
    ::chmod((dir_ / "htpasswd").c_str(), 0644);
    // The certificate names the address and no port, so one is enough for all start attempts.
    // -nodes leaves the key unencrypted; otherwise there would be a passphrase to enter at start.
    if (tls) {
      run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
           "/CN=127.0.0.1", "-keyout", dir_ / "key.pem", "-out", dir_ / "cert.pem"});
    }
    startAndWait();
  }
  std::string name() const override { return "apache"; }

 protected:
  // Written again on each attempt, since startAndWait may have picked other ports.
  void configure() override { writeAll(dir_ / "httpd.conf", config()); }
  std::vector<std::string> command() const override {
    // In the foreground the server stays the direct child, so Running and Stop act on the server
    // itself and not on a launcher that has already exited.
    return {"/usr/sbin/apache2", "-f", dir_ / "httpd.conf", "-DFOREGROUND"};
  }
  void own(const std::string& path) const override { ownByWebUser(path); }

 private:
  std::string config() const {
    const std::string d = dir_.path();
    // The log format yields lines such as "PUT /a/b.txt", which Requests() hands out unchanged.
    // MaxKeepAliveRequests 0 removes the limit on requests per connection, so a long test is not
    // cut off by it.
    std::string c =
        "ServerRoot \"" + d + "\"\n"
        "ServerName 127.0.0.1\n"
        "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
        "PidFile " + d + "/httpd.pid\n"
        "DefaultRuntimeDir " + d + "/run\n"
        "ErrorLog " + d + "/error.log\n"
        "LogLevel warn\n"
        "LogFormat \"%m %U\" methodpath\n"
        "CustomLog " + d + "/access.log methodpath\n"
        "MaxKeepAliveRequests 0\n"
        "KeepAliveTimeout 60\n";
    // The name is used twice: "dav_fs" becomes dav_fs_module loaded from mod_dav_fs.so.
    for (const char* m : {"mpm_event", "authz_core", "authn_core", "authn_file", "authz_user",
                          "auth_basic", "dav", "dav_fs", "dav_lock"}) {
      c += std::string("LoadModule ") + m + "_module /usr/lib/apache2/modules/mod_" + m + ".so\n";
    }
    // Same condition as in ownByWebUser: only a server started as root can switch user, and only
    // then were the folders handed over.
    if (::geteuid() == 0) c += "User www-data\nGroup www-data\n";
    c += "DavLockDB " + d + "/lock/davlock\n"
         "DocumentRoot " + d + "/root\n"
         "<Directory " + d + "/root>\n"
         "  Dav On\n"
         "  AuthType Basic\n"
         "  AuthName dav\n"
         "  AuthUserFile " + d + "/htpasswd\n"
         "  Require valid-user\n"
         "</Directory>\n";
    // A second listener beside the plain one, serving the same DocumentRoot. With tls_port_ at 0
    // neither the modules nor the virtual host are mentioned.
    if (tls_port_) {
      c += "LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so\n"
           "LoadModule socache_shmcb_module /usr/lib/apache2/modules/mod_socache_shmcb.so\n"
           "Listen 127.0.0.1:" + std::to_string(tls_port_) + "\n"
           "<VirtualHost 127.0.0.1:" + std::to_string(tls_port_) + ">\n"
           "  SSLEngine on\n"
           "  SSLCertificateFile " + d + "/cert.pem\n"
           "  SSLCertificateKeyFile " + d + "/key.pem\n"
           "</VirtualHost>\n";
    }
    return c;
  }
};

class Rclone final : public DavServer {
 public:
  // No change of owner is needed: rclone keeps running as the user of the test, so own() stays the
  // base class's no-op.
  Rclone() {
    ::mkdir((dir_ / "root").c_str(), 0755);
    startAndWait();
  }
  std::string name() const override { return "rclone"; }

 protected:
  // The port and the login travel on the command line, which is built anew for each attempt, so
  // there is no configure() here.
  std::vector<std::string> command() const override {
    // Without a zero cache time rclone serves a cached listing for a while
    // and misses files changed behind its back.
    return {"rclone", "serve", "webdav", dir_ / "root", "--addr",
            "127.0.0.1:" + std::to_string(port_), "--user", user_, "--pass", password_,
            "--dir-cache-time", "0s", "--config", dir_ / "rclone.conf"};
  }
};


// nginx with its WebDAV module and the module for PROPFIND and OPTIONS.
class Nginx final : public DavServer {
 public:
  Nginx() {
    // tmp takes the request bodies and other temporary files that the workers write, so it needs
    // the web user as owner just like root.
    prepareFolders(dir_, {"root", "tmp"});
    writeHtpasswd(dir_ / "htpasswd", user_, password_);
    startAndWait();
  }
  std::string name() const override { return "nginx"; }

 protected:
  void configure() override {
    const std::string d = dir_.path();
    // "daemon off" keeps the master process as the direct child, which Running and Stop depend on.
    std::string c = "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
                    "daemon off;\n"
                    "worker_processes 2;\n"
                    "pid " + d + "/nginx.pid;\n"
                    "error_log " + d + "/error.log;\n";
    if (::geteuid() == 0) c += "user www-data;\n";
    c += "events { worker_connections 256; }\n"
         "http {\n"
         "  access_log off;\n";
    // Gives each kind of temporary file a place in this server's own directory, for example
    // client_body_temp_path under tmp/client_body, so that nginx does not use its built-in
    // locations.
    for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      c += std::string("  ") + t + "_temp_path " + d + "/tmp/" + t + ";\n";
    }
    // client_max_body_size 0 turns off the check of the upload size; with nginx's default, larger
    // PUT requests would be refused.
    c += "  server {\n"
         "    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
         "    root " + d + "/root;\n"
         "    location / {\n"
         "      auth_basic dav;\n"
         "      auth_basic_user_file " + d + "/htpasswd;\n"
         "      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
         "      dav_ext_methods PROPFIND OPTIONS;\n"
         "      dav_access user:rw group:rw all:r;\n"
         "      client_max_body_size 0;\n"
         "    }\n"
         "  }\n"
         "}\n";
    writeAll(dir_ / "nginx.conf", c);
  }
  std::vector<std::string> command() const override {
    return {"/usr/sbin/nginx", "-p", dir_.path(), "-c", dir_ / "nginx.conf"};
  }
  void own(const std::string& path) const override { ownByWebUser(path); }
};

// lighttpd with mod_webdav.
class Lighttpd final : public DavServer {
 public:
  Lighttpd() {
    // state holds the error log and the WebDAV database, which the server has to write after
    // switching user.
    prepareFolders(dir_, {"root", "state"});
    writeHtpasswd(dir_ / "htpasswd", user_, password_);
    startAndWait();
  }
  std::string name() const override { return "lighttpd"; }

 protected:
  void configure() override {
    const std::string d = dir_.path();
    std::string c = "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
                    "server.document-root = \"" + d + "/root\"\n"
                    "server.bind = \"127.0.0.1\"\n"
                    "server.port = " + std::to_string(port_) + "\n"
                    "server.errorlog = \"" + d + "/state/error.log\"\n"
                    "webdav.activate = \"enable\"\n"
                    "webdav.is-readonly = \"disable\"\n"
                    "webdav.sqlite-db-name = \"" + d + "/state/webdav.db\"\n"
                    "auth.backend = \"htpasswd\"\n"
                    "auth.backend.htpasswd.userfile = \"" + d + "/htpasswd\"\n"
                    "auth.require = (\"\" => (\"method\" => \"basic\", \"realm\" => \"dav\", "
                    "\"require\" => \"valid-user\"))\n";
    if (::geteuid() == 0) c += "server.username = \"www-data\"\nserver.groupname = \"www-data\"\n";
    writeAll(dir_ / "lighttpd.conf", c);
  }
  std::vector<std::string> command() const override {
    // -D keeps lighttpd in the foreground as the direct child.
    return {"/usr/sbin/lighttpd", "-D", "-f", dir_ / "lighttpd.conf"};
  }
  void own(const std::string& path) const override { ownByWebUser(path); }
};

// SabreDAV served by PHP's built-in web server, on its file backend with
// entity tags (FSExt) or without them (FS).
class Sabre final : public DavServer {
 public:
  // etags_ is set in the initializer list because script() reads it in the body. The script
  // contains no port, so writing it once serves all attempts.
  explicit Sabre(bool etags) : etags_(etags) {
    ::mkdir((dir_ / "root").c_str(), 0755);
    ::mkdir((dir_ / "locks").c_str(), 0755);
    writeAll(dir_ / "server.php", script());
    startAndWait();
  }
  std::string name() const override { return etags_ ? "sabre-fsext" : "sabre-fs"; }

 protected:
  std::vector<std::string> command() const override {
    // Several workers: the vault sends history while it answers.
    return {"env", "PHP_CLI_SERVER_WORKERS=4", "php", "-S", "127.0.0.1:" + std::to_string(port_),
            "-t", dir_ / "root", dir_ / "server.php"};
  }

 private:
  std::string script() const {
    const std::string d = dir_.path();
    // The user, the password and the directory are pasted into single-quoted PHP strings, so they
    // must not contain a quote or a backslash.
    return "<?php\n"
           "require_once 'Sabre/autoload.php';\n"
           "class Login extends \\Sabre\\DAV\\Auth\\Backend\\AbstractBasic {\n"
           "  protected function validateUserPass($u, $p) { return $u === '" + user_ + "' && $p === '" +
           password_ + "'; }\n"
           "}\n"
           "$server = new \\Sabre\\DAV\\Server(new \\Sabre\\DAV\\" + (etags_ ? "FSExt" : "FS") +
           "\\Directory('" + d + "/root'));\n"
           "$server->setBaseUri('/');\n"
           "$server->addPlugin(new \\Sabre\\DAV\\Auth\\Plugin(new Login(), 'dav'));\n"
           "$server->addPlugin(new \\Sabre\\DAV\\Locks\\Plugin(new \\Sabre\\DAV\\Locks\\Backend\\File('" + d +
           "/locks/locks')));\n"
           "$server->exec();\n";
  }
  bool etags_;
};

// chezdav (GNOME phodav), which takes Digest logins only.
class Chezdav final : public DavServer {
 public:
  Chezdav() {
    ::mkdir((dir_ / "root").c_str(), 0755);
    // htdigest's line: user:realm:MD5(user:realm:password).
    auto md5 = RunProgram({"md5sum"}, user_ + ":dav:" + password_);
    if (!md5 || md5->exit_code != 0) throw std::runtime_error("cannot make the Digest password file");
    // md5sum prints 32 hex digits followed by a file name column; only the digits belong in the
    // line.
    writeAll(dir_ / "htdigest", user_ + ":dav:" + md5->out.substr(0, 32) + "\n");
    startAndWait();
  }
  std::string name() const override { return "chezdav"; }

 protected:
  std::vector<std::string> command() const override {
    // The realm has to be the "dav" that went into the hash, or no Digest login would match.
    return {"chezdav", "--local", "--no-mdns", "-p", std::to_string(port_), "-P", root(),
            "-d", dir_ / "htdigest", "--realm", "dav"};
  }
};

}  // namespace

// The port is only a first guess, as startAndWait may replace it. process_ is declared after dir_
// and is therefore destroyed first: the server has ended before its directory object goes.
DavServer::DavServer() : port_(FreePort()) {}

// One attempt on the current ports. Both callers come here with process_ empty, so no earlier
// server still holds the port when the new one starts.
bool DavServer::tryStart() {
  configure();
  process_ = std::make_unique<ChildProcess>(command(), dir_ / "server.log");
  bool up = WaitForPort(port_, 20000) && (tls_port_ == 0 || WaitForPort(tls_port_, 20000));
  // A server that lost its port to another test exits at once; whoever
  // answered was not this one.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  if (up && process_->Running()) return true;
  // Ends a child that runs but never answered, so that it cannot linger beside the next attempt.
  process_.reset();
  return false;
}

void DavServer::startAndWait() {
  // Ports are picked free, but tests running at the same time may pick the
  // same one before either binds it: a few fresh tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (tryStart()) return;
    // This happens inside the subclass constructors, so callers of url() see only the port that
    // worked.
    port_ = FreePort();
    if (tls_port_) tls_port_ = FreePort();
  }
  std::string log = readAll(dir_ / "server.log") + readAll(dir_ / "error.log");
  throw std::runtime_error(name() + " WebDAV server did not start: " + log);
}

// Destroying the ChildProcess waits for the server to end. The directory, ports and login stay,
// and a second call does nothing.
void DavServer::Stop() { process_.reset(); }

// Makes a single attempt and picks no new port, because tests may still hold the old url(). While
// process_ is set, it does nothing.
void DavServer::Start() {
  if (!process_ && !tryStart()) {
    throw std::runtime_error(name() + " WebDAV server did not start again: " + readAll(dir_ / "server.log"));
  }
}

void DavServer::PutFile(std::string_view rel, std::string_view data) const {
  std::string p = path::Join(root(), rel);
  std::string dir = path::Dir(p);
  std::string so_far;
  // Builds the parent folders from the top. For root /t/root and parent /t/root/a/b the prefixes
  // are /t, /t/root, /t/root/a and /t/root/a/b; the first two are no longer than root and are
  // skipped. The step at i == dir.size() handles the last folder, which has no slash after it.
  // Only a folder made here is handed over, as mkdir fails for an existing one.
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || (dir[i] == '/' && i > 0)) {
      so_far = dir.substr(0, i);
      if (so_far.size() > root().size() && ::mkdir(so_far.c_str(), 0755) == 0) own(so_far);
    }
  }
  writeAll(p, data);
  // Comes after the write, because a new file belongs to the test's user at first.
  own(p);
}

std::vector<std::string> DavServer::Requests() const {
  std::vector<std::string> out;
  std::ifstream in(dir_ / "access.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A missing file gives the same empty string as an empty one; Exists tells them apart.
std::string DavServer::ReadFile(std::string_view rel) const { return readAll(path::Join(root(), rel)); }

void DavServer::Remove(std::string_view rel) const {
  std::string p = path::Join(root(), rel);
  // unlink does not remove directories, so those go to RemoveAll, whose result is dropped.
  if (::unlink(p.c_str()) != 0) (void)fs::RemoveAll(p);
}

bool DavServer::Exists(std::string_view rel) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path::Join(root(), rel).c_str(), &st) == 0;
}

}  // namespace vellumix::testing

namespace vellumix::testing {

std::unique_ptr<DavServer> StartApache(bool tls) { return std::make_unique<Apache>(tls); }
std::unique_ptr<DavServer> StartRclone() { return std::make_unique<Rclone>(); }

// The constructors return only once the server answers, so the result is ready for requests. An
// unknown name throws, so a misspelt one fails the test.
std::unique_ptr<DavServer> StartServer(std::string_view name) {
  if (name == "apache") return StartApache();
  if (name == "rclone") return StartRclone();
  if (name == "nginx") return std::make_unique<Nginx>();
  if (name == "lighttpd") return std::make_unique<Lighttpd>();
  if (name == "sabre-fs") return std::make_unique<Sabre>(false);
  if (name == "sabre-fsext") return std::make_unique<Sabre>(true);
  if (name == "chezdav") return std::make_unique<Chezdav>();
  throw std::runtime_error("no WebDAV server called " + std::string(name));
}

}  // namespace vellumix::testing
