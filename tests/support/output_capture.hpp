#pragma once
// Catches the diagnostic lines of one stream (standard output's lines, which every
// thread writes, or standard error's) for the capture's lifetime, by installing a sink;
// lines of the other stream pass on to the sink that was there before. When the test
// has failed, what was captured is passed on at the end, so its log shows it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.hpp"

namespace vek::test {

class OutputCapture {
 public:
  explicit OutputCapture(DiagnosticStream stream);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written so far, each line with its line feed.
  std::string text() const;
  // The lines written so far; or only those from one source (the host's, without the
  // device worker's line for every frame).
  std::vector<std::string> lines() const;
  std::vector<std::string> lines(LineSource source) const;
  // How many lines equal `line`.
  std::size_t count(std::string_view line) const;
  // Waits until at least `at_least` lines equal `line`; false on time-out.
  bool wait_for_count(std::string_view line, std::size_t at_least, std::chrono::milliseconds timeout) const;

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<DiagnosticSink> previous_;
};

// What the action wrote on the stream.
std::string output_of(const std::function<void()>& action, DiagnosticStream stream = DiagnosticStream::output);
// The host's lines that the action wrote on standard output.
std::vector<std::string> host_lines_of(const std::function<void()>& action);

// Drops the lines of one stream for its lifetime, for tests that make the worker log
// hundreds of thousands of frame lines that no one reads (the program's own standard
// output is just as often not attached at all).
class DiscardedOutput {
 public:
  explicit DiscardedOutput(DiagnosticStream stream);
  ~DiscardedOutput();
  DiscardedOutput(const DiscardedOutput&) = delete;
  DiscardedOutput& operator=(const DiscardedOutput&) = delete;

 private:
  std::shared_ptr<DiagnosticSink> previous_;
};

}  // namespace vek::test
