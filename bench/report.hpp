#pragma once
// The benchmark's table: one row per figure, the program as it is beside the baseline
// (the same work with the worker's early wake-up switched off).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::bench {

struct Row {
  std::string figure;
  std::string measured;  // with the early wake-up, as the program runs
  std::string baseline;  // early wake-up off; empty where the work has no such switch
  std::string target;    // empty: reported only
  std::optional<bool> met;
};

class Report {
 public:
  explicit Report(bool smoke) : smoke_(smoke) {}

  void add(Row row);
  // A line printed under the table: how a figure was taken, or why it was not.
  void note(std::string text);
  // The work itself went wrong (an image that did not arrive whole, a report that was
  // lost or came out of order): the figure beside it means nothing, and the run fails.
  void fail(std::string what);

  bool failed() const { return !failures_.empty(); }
  void print(std::FILE* out) const;

 private:
  bool smoke_;
  std::vector<Row> rows_;
  std::vector<std::string> notes_;
  std::vector<std::string> failures_;
};

// A number with a fixed count of decimals.
std::string fixed(double value, int decimals);

}  // namespace vek::bench
