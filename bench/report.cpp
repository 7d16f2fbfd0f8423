/*
 * Gathers rows, notes and failures in three lists and writes them out as a Markdown table with
 * bullet lists below. Nothing reaches the stream until print runs, so the output is grouped by
 * kind and, within a kind, keeps the order of the calls.
 */
#include "report.hpp"

#include <iomanip>
#include <sstream>

namespace vek::bench {

void Report::add(Row row) { rows_.push_back(std::move(row)); }

void Report::note(std::string text) { notes_.push_back(std::move(text)); }

void Report::fail(std::string what) { failures_.push_back(std::move(what)); }

void Report::print(std::FILE* out) const {
  std::fprintf(out, "\n| Figure | Early wake-up on | Baseline: wake-up off | Target | Met |\n");
  std::fprintf(out, "|---|---|---|---|---|\n");
  for (const Row& row : rows_) {
    std::string met = "-";
    // In a smoke run a row with a target gets no verdict, even if met is set. A row without a
    // target still shows its met, or "-" when that is unset.
    if (smoke_ && !row.target.empty()) {
      met = "(smoke run)";
    } else if (row.met) {
      met = *row.met ? "yes" : "NO";
    }
    std::fprintf(out, "| %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(),
                 row.baseline.empty() ? "-" : row.baseline.c_str(), row.target.empty() ? "-" : row.target.c_str(),
                 met.c_str());
  }
  if (!notes_.empty()) std::fprintf(out, "\n");
  for (const std::string& note : notes_) std::fprintf(out, "- %s\n", note.c_str());
  if (!failures_.empty()) std::fprintf(out, "\nFAILED:\n");
  for (const std::string& failure : failures_) std::fprintf(out, "- %s\n", failure.c_str());
  std::fflush(out);
}

std::string fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

}  // namespace vek::bench
