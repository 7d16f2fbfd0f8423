#pragma once
// The rule by which a motion report's text becomes named values, as cases: a report, and
// its values in order, each name with its value as written. The host's saved readings and
// the page's chart are both held to this one table, so that the two cannot drift.
#include <string>
#include <utility>
#include <vector>

namespace vek::test {

struct SeriesCase {
  std::string report;
  std::vector<std::pair<std::string, std::string>> values;
};

inline const std::vector<SeriesCase>& series_cases() {
  static const std::vector<SeriesCase> cases{
      {"x=12 y=-3 z=981", {{"x", "12"}, {"y", "-3"}, {"z", "981"}}},
      // The first value of a name wins; names every script object inherits are names.
      {"constructor=1e-3 __proto__=+7 x=8 x=9", {{"constructor", "1e-3"}, {"__proto__", "+7"}, {"x", "8"}}},
      // Names beyond ASCII; a number without a name is "value 1", "value 2" by its place.
      {"\xCF\x89=2.50 \xC3\xA9t\xC3\xA9_1=3 and 4 5",
       {{"\xCF\x89", "2.50"}, {"\xC3\xA9t\xC3\xA9_1", "3"}, {"value 1", "4"}, {"value 2", "5"}}},
      {"tilt 7, said \"x=9\"", {{"value 1", "7"}, {"x", "9"}}},
      // Spaces around "=", exponents with signs, names run together with values.
      {"a = 1.5e+3 b=-0.25 c=1E-2x=1y=2", {{"a", "1.5e+3"}, {"b", "-0.25"}, {"c", "1E-2"}, {"x", "1"}, {"y", "2"}}},
      {"line\nbreak y=1", {{"y", "1"}}},
      {"no numbers at all", {}},
  };
  return cases;
}

}  // namespace vek::test
