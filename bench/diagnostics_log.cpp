/*
 * Opens the log, or /dev/null for an empty path, and installs a sink that appends lines other than
 * errors to it, until the destructor puts the previous sink back.
 */
#include "diagnostics_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::bench {

namespace {

class LogSink final : public DiagnosticSink {
 public:
  explicit LogSink(int fd) : fd_(fd) {}
  void write(DiagnosticStream stream, LineSource, std::string_view line) override {
    if (stream == DiagnosticStream::error) {
      write_standard_line(stream, line);
      return;
    }
    // The newline goes into the copy so that text and ending leave in one write.
    std::string text(line);
    text += '\n';
    // O_APPEND: one write per line, so the lines of several threads do not mix.
    [[maybe_unused]] const auto written = ::write(fd_, text.data(), text.size());
  }

 private:
  int fd_;
};

}  // namespace

DiagnosticsLog::DiagnosticsLog(const std::string& log_path) {
  const std::string target = log_path.empty() ? "/dev/null" : log_path;
  file_.reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
  if (!file_) throw std::system_error(errno, std::system_category(), "open " + target);
  previous_ = install_diagnostic_sink(std::make_shared<LogSink>(file_.get()));
}

// This body runs before the members are destroyed, so LogSink is replaced while its borrowed
// descriptor is still open.
DiagnosticsLog::~DiagnosticsLog() { install_diagnostic_sink(previous_); }

}  // namespace vek::bench
