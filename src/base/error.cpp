/*
 * Prints errors and builds them from errno values.
 */
#include "base/error.hpp"

#include <ostream>

namespace vek {

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.message(); }

Error system_error(int error_number, std::string_view doing) {
  const std::error_code code(error_number, std::system_category());
  // With no detail, message() falls back to the code's own text.
  if (doing.empty()) return Error(code);
  return Error(code, std::string(doing) + ": " + code.message());
}

}  // namespace vek
