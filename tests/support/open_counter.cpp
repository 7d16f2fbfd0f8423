#include "support/open_counter.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::test {

OpenCounter::OpenCounter(const std::string& path) : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  // Closes are watched too, although only opens count: the kernel merges a notice into the
  // one before it when the two are alike and the first has not been read yet.
  if (!watch_ || ::inotify_add_watch(watch_.get(), path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    throw std::system_error(errno, std::system_category(), "inotify on " + path);
  }
}

std::size_t OpenCounter::opens() {
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watch_.get(), events, sizeof events)) > 0;) {
    for (const char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_OPEN) ++opens_;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return opens_;
}

}  // namespace vek::test
