/*
 * Sends lines straight to the standard descriptors with write(2), past stdio's buffers;
 * stop_program reports the same way before it ends the process.
 */
#include "main/diagnostics.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vek {

namespace {
void write_line(int fd, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line += text;
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed, broken pipe (SIGPIPE is ignored), or full disk
    // A write may take part of the line: 4 of 10 bytes leaves 6 for the next pass.
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}
}  // namespace

void log_line(std::string_view line) { write_line(STDOUT_FILENO, line); }

void log_error_line(std::string_view line) { write_line(STDERR_FILENO, line); }

void stop_program(std::string_view message) {
  log_error_line(message);
  // Runs no atexit handlers or static destructors.
  std::_Exit(101);
}

}  // namespace vek
