#pragma once
// What went wrong, as every layer reports it: a code that says which kind of failure it
// was (the system's errno values, or one of the program's own kinds, each enum with an
// error category of its own: LinkError, WindowFailure, CommandError) and, where it helps
// the user, a sentence of detail: what could not be done, with what.
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace vek {

class Error {
 public:
  Error(std::error_code code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}
  Error(std::errc code, std::string detail = {}) : Error(std::make_error_code(code), std::move(detail)) {}
  // One of the program's own kinds (found by its make_error_code).
  template <typename Kind>
    requires std::is_error_code_enum<Kind>::value
  Error(Kind kind, std::string detail = {}) : Error(make_error_code(kind), std::move(detail)) {}

  const std::error_code& code() const { return code_; }
  const std::string& detail() const { return detail_; }
  // The detail where there is one, otherwise what the code itself says.
  std::string message() const { return detail_.empty() ? code_.message() : detail_; }

  // An error is its code: error == std::errc::permission_denied, error == LinkError::no_reply.
  friend bool operator==(const Error& error, const std::error_code& code) { return error.code_ == code; }
  template <typename Kind>
    requires(std::is_error_code_enum<Kind>::value || std::is_error_condition_enum<Kind>::value)
  friend bool operator==(const Error& error, Kind kind) {
    return error.code_ == kind;
  }

 private:
  std::error_code code_;
  std::string detail_;
};

// The message, for logs and failure reports.
std::ostream& operator<<(std::ostream& out, const Error& error);

// One of the program's own kinds of failure: an enum numbered from 1, each value described
// once in its ErrorKind (its category's name, and what each value means, in the enum's
// order), and marked with std::is_error_code_enum. make_error_code gives every value of a
// kind that kind's one category.
//   template <> struct ErrorKind<LinkError> {
//     static constexpr const char* name = "vek-link";
//     static constexpr const char* descriptions[] = {"Operation timed out", ...};
//   };
template <typename Kind>
struct ErrorKind;

template <typename Kind>
  requires requires { ErrorKind<Kind>::descriptions; }
std::error_code make_error_code(Kind kind) {
  class Category final : public std::error_category {
   public:
    const char* name() const noexcept override { return ErrorKind<Kind>::name; }
    std::string message(int value) const override {
      const auto& descriptions = ErrorKind<Kind>::descriptions;
      if (value < 1 || value > static_cast<int>(std::size(descriptions))) return "unknown error";
      return descriptions[value - 1];
    }
  };
  static const Category category;
  return {static_cast<int>(kind), category};
}

// A system call's failure (its errno); with `doing`, the detail reads "doing: <the
// system's message>".
Error system_error(int error_number, std::string_view doing = {});

}  // namespace vek
