#include "support/output_capture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace vek::test {

OutputCapture::OutputCapture(int fd)
    : fd_(fd), saved_(::dup(fd)), capture_(::memfd_create("output-capture", MFD_CLOEXEC)) {
  if (!saved_ || !capture_) throw std::runtime_error("cannot capture the output");
  // Threads write lines to the same descriptor at once, and a memory file (unlike a file
  // on disk) does not keep the shared offset in step between them: without appending, two
  // writes can land at the same offset and one line overwrites the other.
  if (::fcntl(capture_.get(), F_SETFL, ::fcntl(capture_.get(), F_GETFL) | O_APPEND) != 0) {
    throw std::runtime_error("cannot capture the output");
  }
  // What the test framework buffered so far belongs to the real output.
  std::fflush(nullptr);
  if (::dup2(capture_.get(), fd_) < 0) throw std::runtime_error("cannot redirect the output");
}

OutputCapture::~OutputCapture() {
  std::fflush(nullptr);
  ::dup2(saved_.get(), fd_);
  const std::string captured = text();
  std::string_view rest = captured;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string OutputCapture::text() const {
  std::string out;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(capture_.get(), buffer, sizeof buffer, offset);
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

std::vector<std::string> OutputCapture::lines() const {
  const std::string all = text();
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(all.substr(start, end - start));
  }
  return out;
}

std::size_t OutputCapture::count(std::string_view line) const {
  std::size_t n = 0;
  for (const std::string& each : lines()) n += each == line ? 1 : 0;
  return n;
}

bool OutputCapture::wait_for_count(std::string_view line, std::size_t at_least,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (count(line) < at_least) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vek::test
