#include "commands/page_calls.hpp"

#include <algorithm>

namespace vek::page {

namespace {

constexpr std::string_view kHostCalls[] = {
#define HOST_CALL(name, ...) #name,
#include "page/host_calls.def"
#undef HOST_CALL
};

bool is_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::string Word::written(Argument word) {
  // A word is the host's own; anything else would need escaping, and gets it.
  if (!is_word(word)) return script_string_literal(word);
  return "'" + std::string(word) + "'";
}

std::span<const std::string_view> host_calls() { return kHostCalls; }

}  // namespace vek::page
