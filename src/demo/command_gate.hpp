#pragma once
// Holds back the page's commands of chosen words, so that the screen that asked for them
// stays on show until the tour has taken its picture; then lets them through in order.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vek::demo {

class CommandGate {
 public:
  // Commands with this word wait from now on.
  void hold(std::string_view word);
  // True: run the command now. False: it waits; once anything waits, every later
  // command waits behind it, so the page's order is kept.
  bool admit(std::string_view text);
  const std::vector<std::string>& waiting() const { return waiting_; }
  // Stops holding any word and hands back the commands that waited, oldest first.
  std::vector<std::string> release();

 private:
  std::set<std::string, std::less<>> held_words_;
  std::vector<std::string> waiting_;
};

}  // namespace vek::demo
