// A small WebDAV server held in memory, for answering a scripted server's
// requests the way a real server would (folders, entity tags, conditional
// writes, MOVE with Destination), with a hook that can answer any request
// differently: a fault, a status, a dropped connection.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dav/script_server.h"

namespace vellumix::testing {

// text with every %XX escape replaced by its byte.
std::string PercentDecoded(std::string_view text);

class MemoryDav {
 public:
  // Answers ex instead of the server when it gives a reply.
  using Hook = std::function<std::optional<HttpReply>(const HttpExchange& ex)>;

  // The folders on the way to each path are made as needed.
  void PutFile(const std::string& path, std::string data);
  void MakeFolder(const std::string& path);
  std::optional<std::string> ReadFile(const std::string& path) const;
  bool Exists(const std::string& path) const;
  // Every path below prefix (files and folders), sorted.
  std::vector<std::string> Paths(const std::string& prefix = "/") const;

  void SetHook(Hook hook);
  // false: PROPFIND replies carry no entity tags (GET still sends one).
  void SetEntityTags(bool on);

  // The hook's reply, else Serve's.
  HttpReply Answer(const HttpExchange& ex);
  // What the server itself answers (a hook may call it and change the reply).
  HttpReply Serve(const HttpExchange& ex);
  // A handler for HttpScriptServer; this object must outlive the server.
  HttpScriptServer::Handler Handler() {
    return [this](const HttpExchange& ex) { return Answer(ex); };
  }

 private:
  struct Node {
    bool dir = false;
    std::string data;
    int64_t tag = 0;
    int64_t mtime = 0;
  };
  HttpReply propfind(const std::string& path, const std::string& depth) const;
  HttpReply put(const std::string& path, const HttpExchange& ex);
  HttpReply move(const std::string& path, const HttpExchange& ex);
  bool parentExists(const std::string& path) const;
  void makeParents(const std::string& path);
  void touchParent(const std::string& path);
  std::string response(const std::string& path, const Node& n) const;

  mutable std::mutex mu_;
  std::map<std::string, Node> nodes_{{"/", Node{.dir = true}}};
  int64_t next_tag_ = 1;
  bool entity_tags_ = true;
  Hook hook_;
};

}  // namespace vellumix::testing
