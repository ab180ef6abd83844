// Notice of changes inside folders (the names they hold appearing, vanishing
// or being written), from the operating system's change notification.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace vellumix::fs {

struct DirEvent {
  enum class Kind {
    kWritten,   // a file's content was written in place
    kAppeared,  // made, or renamed or moved in
    kVanished,  // removed, or renamed or moved away
  };
  std::string dir;   // the watched folder, as it was added
  std::string name;  // the entry inside it
  Kind kind = Kind::kWritten;
  bool is_dir = false;
};

// Watches folders (each alone, not what lies below) and hands the events to
// a callback on a thread of its own, a batch at a time. A watched folder
// that is removed or moved away stops being watched.
class DirWatch {
 public:
  using Callback = std::function<void(std::vector<DirEvent>)>;
  static Result<std::unique_ptr<DirWatch>> New(Callback on_events);
  virtual ~DirWatch() = default;

  // Already watched folders are left as they are.
  virtual Status Add(const std::string& dir) = 0;
  virtual void Remove(const std::string& dir) = 0;
  virtual bool Watching(const std::string& dir) const = 0;
};

}  // namespace vellumix::fs
