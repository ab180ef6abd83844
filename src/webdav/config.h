// The settings a client is made from, and what the server says of one
// resource.
#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"

namespace vellumix::webdav {

struct Config {
  std::string endpoint;  // as the user typed it: with or without scheme and path
  std::string user;
  std::string password;
  bool insecure_skip_verify = false;  // for self-signed certificates of a NAS
};

struct FileInfo {
  std::string path;  // full server path, decoded and normalised
  std::string name;  // display name, else the last element of path
  bool is_dir = false;
  int64_t size = 0;
  Time mod_time;     // zero when missing or unreadable
  std::string etag;  // without weak prefix and quotes
};

}  // namespace vellumix::webdav
