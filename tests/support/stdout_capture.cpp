/*
 * Points file descriptor 1 at an in-memory file and reads that file back while writers go on. The
 * constructor keeps a duplicate of the old output for the destructor to put back; lines, count and
 * wait_for_count all build on text, which reads the whole file anew.
 */
#include "support/stdout_capture.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace vek::test {

StdoutCapture::StdoutCapture()
    : saved_stdout_(::dup(STDOUT_FILENO)), capture_(::memfd_create("stdout-capture", MFD_CLOEXEC)) {
  if (!saved_stdout_ || !capture_) throw std::runtime_error("cannot capture standard output");
  // Text still in the stdio buffer belongs to the old output and must leave before the switch; the
  // destructor flushes for the same reason the other way round.
  std::fflush(stdout);
  if (::dup2(capture_.get(), STDOUT_FILENO) < 0) throw std::runtime_error("cannot redirect standard output");
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  ::dup2(saved_stdout_.get(), STDOUT_FILENO);
}

std::string StdoutCapture::text() const {
  std::string out;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // Descriptor 1 shares its file position with capture_, so a plain read or seek would move the
    // place where writers go on. pread leaves it alone.
    const ssize_t got = ::pread(capture_.get(), buffer, sizeof buffer, offset);
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

std::vector<std::string> StdoutCapture::lines() const {
  const std::string all = text();
  std::vector<std::string> out;
  std::size_t start = 0;
  // Text after the last line feed is left out: "a\nb" gives only "a", as the writer may be halfway
  // through "b".
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(all.substr(start, end - start));
  }
  return out;
}

std::size_t StdoutCapture::count(std::string_view line) const {
  std::size_t n = 0;
  for (const std::string& each : lines()) n += each == line ? 1 : 0;
  return n;
}

bool StdoutCapture::wait_for_count(std::string_view line, std::size_t at_least,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Counted before the clock is looked at, so even a zero time-out gets one check.
  while (count(line) < at_least) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vek::test
