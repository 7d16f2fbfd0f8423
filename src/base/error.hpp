#pragma once
// What went wrong, as every layer reports it: a code that says which kind of failure it
// was (the system's errno values, or one of the program's own kinds, each enum with an
// error category of its own: LinkError, WindowFailure, CommandError) and, where it helps
// the user, a sentence of detail: what could not be done, with what.
#include <iosfwd>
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
    requires std::is_error_code_enum_v<Kind>
  Error(Kind kind, std::string detail = {}) : Error(make_error_code(kind), std::move(detail)) {}

  const std::error_code& code() const { return code_; }
  const std::string& detail() const { return detail_; }
  // The detail where there is one, otherwise what the code itself says.
  std::string message() const { return detail_.empty() ? code_.message() : detail_; }

  // An error is its code: error == std::errc::permission_denied, error == LinkError::no_reply.
  friend bool operator==(const Error& error, const std::error_code& code) { return error.code_ == code; }
  template <typename Kind>
    requires(std::is_error_code_enum_v<Kind> || std::is_error_condition_enum_v<Kind>)
  friend bool operator==(const Error& error, Kind kind) {
    return error.code_ == kind;
  }

 private:
  std::error_code code_;
  std::string detail_;
};

// The message, for logs and failure reports.
std::ostream& operator<<(std::ostream& out, const Error& error);

// The category of one of the program's own kinds of failure: a name, and what each value
// means (a kind's make_error_code pairs its values with it).
class KindCategory final : public std::error_category {
 public:
  KindCategory(const char* name, std::string (*describe)(int value)) : name_(name), describe_(describe) {}
  const char* name() const noexcept override { return name_; }
  std::string message(int value) const override { return describe_(value); }

 private:
  const char* name_;
  std::string (*describe_)(int value);
};

// A system call's failure (its errno); with `doing`, the detail reads "doing: <the
// system's message>".
Error system_error(int error_number, std::string_view doing = {});

}  // namespace vek
