#pragma once
// The rule by which a motion report's text becomes named values, written once
// (src/page/motion_series.txt) for the page's chart and for the readings the host saves:
// every number is a value, named by the word before its "=" where there is one. A name
// begins with a letter, "_" or any character beyond ASCII, and goes on with those and
// digits; a value may have a sign, a fraction and an exponent (x=12 y=-2.5 z=1e-3). A
// number without a name is "value 1", "value 2" and so on, by its place in the report.
#include <string_view>

namespace vek {

// The rule as an ECMAScript regular expression over UTF-8 bytes (std::regex): group 1 the
// name, if any; group 2 the value as written.
std::string_view motion_series_pattern();

}  // namespace vek
