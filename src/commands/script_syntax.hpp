#pragma once
// How the host writes a call of a page function: the call's form and the script string
// literal that carries every text into the page. page_calls.hpp has the calls themselves.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vek {

// The text between double quotes, escaped so that the page receives exactly that text
// (quoted_text's QuotedFor::script).
std::string script_string_literal(std::string_view text);

// "true" or "false".
std::string_view script_bool(bool value);

// `vek.<function>(<arguments>)`, arguments already written as script values and
// separated by a comma and a space.
std::string page_call(std::string_view function, std::initializer_list<std::string_view> arguments);

}  // namespace vek
