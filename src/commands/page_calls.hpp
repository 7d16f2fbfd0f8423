#pragma once
// The host's calls into the page: page::name(...) gives the script that calls the page's
// `vek.name` with these arguments, one for each function of src/page/host_calls.def, the
// one list of them, which the page is held to as it is built. Each takes exactly the
// arguments the list gives, each of the kind it names, written into the call as its kind
// says: a text as a script string literal (so the page receives exactly that text), a
// flag as true or false, a number in decimal, a word in single quotes, null as null.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/script_syntax.hpp"

namespace vek::page {

// The kinds of a call's arguments: what the host hands over, and how it is written.
struct Text {
  using Argument = std::string_view;
  static std::string written(Argument text) { return script_string_literal(text); }
};
struct Flag {
  // Only a bool: a pointer or a number must not pass for one.
  struct Argument {
    template <typename T>
      requires std::same_as<T, bool>
    Argument(T flag) : value(flag) {}
    bool value;
  };
  static std::string written(Argument flag) { return std::string(script_bool(flag.value)); }
};
struct Number {
  using Argument = std::uint32_t;
  static std::string written(Argument number) { return std::to_string(number); }
};
// One of the host's own words (letters, digits and underscores), which needs no escaping.
struct Word {
  using Argument = std::string_view;
  static std::string written(Argument word);
};
struct Null {
  using Argument = std::nullptr_t;
  static std::string written(Argument) { return "null"; }
};

// A function of the page's `vek` that the host calls, with the kinds of its arguments.
template <typename... Kinds>
struct HostCall {
  std::string_view name;
  std::string operator()(typename Kinds::Argument... arguments) const {
    return page_call(name, {Kinds::written(arguments)...});
  }
};

#define TEXT(parameter) Text
#define FLAG(parameter) Flag
#define NUMBER(parameter) Number
#define WORD(parameter) Word
#define NULL_VALUE(parameter) Null
#define HOST_CALL(name, ...) inline constexpr HostCall<__VA_ARGS__> name{#name};
#include "page/host_calls.def"
#undef HOST_CALL
#undef TEXT
#undef FLAG
#undef NUMBER
#undef WORD
#undef NULL_VALUE

// The names of the page's functions that the host calls, each once.
std::span<const std::string_view> host_calls();

}  // namespace vek::page
