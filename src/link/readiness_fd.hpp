#pragma once

namespace vek {

// A descriptor that can be waited on with poll: readable after set(), not after clear().
// Owns its eventfd.
class ReadinessFd {
 public:
  ReadinessFd();
  ~ReadinessFd();
  ReadinessFd(const ReadinessFd&) = delete;
  ReadinessFd& operator=(const ReadinessFd&) = delete;

  void set();
  void clear();
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace vek
