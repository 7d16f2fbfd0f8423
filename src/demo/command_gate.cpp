/*
 * Commands queue here behind the first one whose word is held.
 */
#include "demo/command_gate.hpp"

#include <utility>

#include "commands/command.hpp"

namespace vek::demo {

void CommandGate::hold(std::string_view word) { held_words_.emplace(word); }

bool CommandGate::admit(std::string_view text) {
  if (waiting_.empty() && !held_words_.contains(split_command(text).word)) return true;
  waiting_.emplace_back(text);
  return false;
}

std::vector<std::string> CommandGate::release() {
  held_words_.clear();
  // The exchange leaves the queue empty, so admit passes everything until the next hold.
  return std::exchange(waiting_, {});
}

}  // namespace vek::demo
