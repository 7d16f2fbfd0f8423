#pragma once
// Text between double quotes, escaped so that whoever reads the quotes gets exactly the
// text back and nothing can end them early. One loop over the text's code points for
// every place the program quotes text; only what each place must escape differs.
#include <string>
#include <string_view>

namespace vek {

enum class QuotedFor {
  // A script string literal for the page: backslash and double quote get a backslash;
  // every character below U+0020, and U+2028 and U+2029 (line ends in older script
  // grammars), are written \uXXXX with lower-case hex digits.
  script,
  // A diagnostic line, which must stay one readable line: backslash and double quote get
  // a backslash; line feed, carriage return and tab are written \n, \r and \t; every
  // other control character (C0, DEL and C1) \u00XX.
  diagnostics,
};

// Ill-formed UTF-8 is first replaced by U+FFFD, as a browser would decode it.
std::string quoted_text(std::string_view text, QuotedFor where);
// The same text escaped, without the quotes around it: for a line that ends with it.
std::string escaped_text(std::string_view text, QuotedFor where);

}  // namespace vek
