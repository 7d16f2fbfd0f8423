#pragma once
#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace vek {

// A descriptor that can be waited on with poll: readable after set(), not after clear().
// Owns its eventfd.
class ReadinessFd {
 public:
  // Fails when the system has no descriptor to spare.
  static Result<ReadinessFd> create();

  void set();
  void clear();
  int fd() const { return fd_.get(); }

 private:
  explicit ReadinessFd(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vek
