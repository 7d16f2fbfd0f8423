/*
 * Script text is put together here by plain concatenation; page_call escapes nothing, so a text
 * argument must go through script_string_literal first.
 */
#include "commands/script_syntax.hpp"

#include "base/quoted_text.hpp"

namespace vek {

std::string script_string_literal(std::string_view text) { return quoted_text(text, QuotedFor::script); }

std::string_view script_bool(bool value) { return value ? "true" : "false"; }

std::string page_call(std::string_view function, std::initializer_list<std::string_view> arguments) {
  // page_call("f", {"1", "true"}) gives `vek.f(1, true)`; an empty list gives `vek.f()`.
  std::string call = "vek.";
  call += function;
  call += '(';
  bool first = true;
  for (std::string_view argument : arguments) {
    if (!first) call += ", ";
    call += argument;
    first = false;
  }
  call += ')';
  return call;
}

}  // namespace vek
