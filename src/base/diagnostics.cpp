/*
 * Routes diagnostic lines to the installed sink, or to the process's own standard streams when
 * there is none. The log functions and stop_program all pass through write_line, which reads the
 * one sink slot that the threads share under its mutex. Lines for the standard streams end in
 * write_all, which goes straight to the descriptor without stdio's buffers.
 */
#include "base/diagnostics.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace vek {

namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // closed, broken pipe (SIGPIPE is ignored), or full disk
    // A write may take only part of the text, so the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<DiagnosticSink> sink;
};

// Never destroyed: detached worker threads may still log while the process ends.
SinkSlot& sink_slot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

void write_line(DiagnosticStream stream, LineSource source, std::string_view line) {
  // This copy keeps the sink alive if another thread replaces it meanwhile. Writing after the lock
  // is released lets a sink log a line itself without deadlocking on the slot's mutex.
  std::shared_ptr<DiagnosticSink> sink;
  {
    SinkSlot& slot = sink_slot();
    std::lock_guard lock(slot.mutex);
    sink = slot.sink;
  }
  if (sink) {
    sink->write(stream, source, line);
  } else {
    write_standard_line(stream, line);
  }
}

}  // namespace

std::shared_ptr<DiagnosticSink> install_diagnostic_sink(std::shared_ptr<DiagnosticSink> sink) {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  // The old sink leaves through the return value, so its destructor cannot run under the lock.
  return std::exchange(slot.sink, std::move(sink));
}

std::shared_ptr<DiagnosticSink> current_diagnostic_sink() {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  return slot.sink;
}

void write_standard_line(DiagnosticStream stream, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text += line;
  text += '\n';
  write_all(stream == DiagnosticStream::output ? STDOUT_FILENO : STDERR_FILENO, text);
}

void log_line(std::string_view line) { write_line(DiagnosticStream::output, LineSource::host, line); }

void log_line(LineSource source, std::string_view line) { write_line(DiagnosticStream::output, source, line); }

void log_error_line(std::string_view line) { write_line(DiagnosticStream::error, LineSource::host, line); }

void log_error_line(LineSource source, std::string_view line) { write_line(DiagnosticStream::error, source, line); }

void stop_program(std::string_view message) {
  log_error_line(message);
  std::_Exit(101);
}

}  // namespace vek
