/*
 * Captures or drops one stream's diagnostic lines by installing a sink that keeps the earlier sink
 * and hands the other stream's lines on to it. Both kinds of guard put back the sink they found,
 * so nested ones must end in reverse order. Writers append under the sink's mutex and readers copy
 * under the same mutex, so a test can look while other threads still write.
 */
#include "support/output_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vek::test {

namespace {

// Lines of `stream` go to `take`; the others to the sink that was installed before.
class SplittingSink : public DiagnosticSink {
 public:
  SplittingSink(DiagnosticStream stream, std::shared_ptr<DiagnosticSink> previous)
      : stream_(stream), previous_(std::move(previous)) {}

  void write(DiagnosticStream stream, LineSource source, std::string_view line) final {
    if (stream == stream_) {
      take(source, line);
    } else {
      pass_on(stream, source, line);
    }
  }

  // Goes round take(), so the replay in ~OutputCapture does not record its lines a second time.
  // Without an earlier sink the line goes to the standard stream itself.
  void pass_on(DiagnosticStream stream, LineSource source, std::string_view line) {
    if (previous_) {
      previous_->write(stream, source, line);
    } else {
      write_standard_line(stream, line);
    }
  }

 protected:
  virtual void take(LineSource source, std::string_view line) = 0;
  DiagnosticStream stream_;

 private:
  std::shared_ptr<DiagnosticSink> previous_;
};

class DiscardingSink final : public SplittingSink {
 public:
  using SplittingSink::SplittingSink;

 private:
  void take(LineSource, std::string_view) override {}
};

}  // namespace

struct OutputCapture::Sink final : SplittingSink {
  using SplittingSink::SplittingSink;

  void take(LineSource source, std::string_view line) override {
    {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
      sources.push_back(source);
    }
    // Notified after the lock is released, so that a woken waiter does not at once block on the
    // mutex.
    arrived.notify_all();
  }

  DiagnosticStream stream() const { return stream_; }

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<std::string> lines;
  // sources[i] belongs to lines[i]: both grow under one lock, and the filter and the replay rely
  // on equal indices.
  std::vector<LineSource> sources;  // of each line
};

OutputCapture::OutputCapture(DiagnosticStream stream)
    : sink_(std::make_shared<Sink>(stream, current_diagnostic_sink())) {
  previous_ = install_diagnostic_sink(sink_);
}

OutputCapture::~OutputCapture() {
  install_diagnostic_sink(previous_);
  // HasFailure() covers the whole current test so far, so a failure from before this capture began
  // also brings the replay.
  if (!::testing::Test::HasFailure()) return;
  std::lock_guard lock(sink_->mutex);
  for (std::size_t i = 0; i < sink_->lines.size(); ++i) {
    sink_->pass_on(sink_->stream(), sink_->sources[i], sink_->lines[i]);
  }
}

std::string OutputCapture::text() const {
  std::lock_guard lock(sink_->mutex);
  std::string out;
  for (const std::string& line : sink_->lines) {
    out += line;
    out += '\n';
  }
  return out;
}

std::vector<std::string> OutputCapture::lines() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->lines;
}

std::vector<std::string> OutputCapture::lines(LineSource source) const {
  std::lock_guard lock(sink_->mutex);
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < sink_->lines.size(); ++i) {
    if (sink_->sources[i] == source) chosen.push_back(sink_->lines[i]);
  }
  return chosen;
}

std::size_t OutputCapture::count(std::string_view line) const {
  std::lock_guard lock(sink_->mutex);
  return static_cast<std::size_t>(std::count(sink_->lines.begin(), sink_->lines.end(), line));
}

bool OutputCapture::wait_for_count(std::string_view line, std::size_t at_least,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock lock(sink_->mutex);
  // The predicate is checked before waiting, so lines that came before the call count too, and
  // at_least 0 returns true at once. The wait releases the mutex, which lets take() append.
  return sink_->arrived.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count(sink_->lines.begin(), sink_->lines.end(), line)) >= at_least;
  });
}

std::string output_of(const std::function<void()>& action, DiagnosticStream stream) {
  const OutputCapture capture(stream);
  action();
  // The text is copied out before the capture ends; lines that threads write after this are not in
  // it.
  return capture.text();
}

std::vector<std::string> host_lines_of(const std::function<void()>& action) {
  const OutputCapture capture(DiagnosticStream::output);
  action();
  return capture.lines(LineSource::host);
}

DiscardedOutput::DiscardedOutput(DiagnosticStream stream)
    : previous_(install_diagnostic_sink(std::make_shared<DiscardingSink>(stream, current_diagnostic_sink()))) {}

DiscardedOutput::~DiscardedOutput() { install_diagnostic_sink(previous_); }

}  // namespace vek::test
