#pragma once
// Diagnostic lines, from any thread, through one sink: standard output and standard error
// unless something else (a test, the benchmark) installs a sink of its own.
#include <memory>
#include <string_view>

namespace vek {

enum class DiagnosticStream { output, error };

// Who wrote a line: the wire (the device worker, with a line for every frame it reads and
// every request it writes) or the host (everything else). Sinks may keep it; the standard
// streams do not print it.
enum class LineSource { host, wire };

class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  // One line, without its line feed; called from any thread.
  virtual void write(DiagnosticStream stream, LineSource source, std::string_view line) = 0;
};

// Every line from now on goes to this sink; nullptr returns to the standard streams.
// Returns the sink it replaces (nullptr for the standard streams), for passing lines on
// and for putting it back.
std::shared_ptr<DiagnosticSink> install_diagnostic_sink(std::shared_ptr<DiagnosticSink> sink);
// The sink installed now (nullptr for the standard streams).
std::shared_ptr<DiagnosticSink> current_diagnostic_sink();

// What the standard streams' sink does with a line: written in one piece with its line
// feed, so lines from several threads do not mix; a closed or broken stream drops it.
void write_standard_line(DiagnosticStream stream, std::string_view line);

// One line on standard output (or its sink), from the host or, with its source, the wire.
void log_line(std::string_view line);
void log_line(LineSource source, std::string_view line);

// The same on standard error.
void log_error_line(std::string_view line);
void log_error_line(LineSource source, std::string_view line);

// Writes the message on standard error and ends the process at once with status 101.
// Only the programs' entries call it: everything else reports an Error up to them.
[[noreturn]] void stop_program(std::string_view message);

}  // namespace vek
