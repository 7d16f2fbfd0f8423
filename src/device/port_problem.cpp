#include "device/port_problem.hpp"

#include "text/sentences.hpp"

namespace vek {

std::optional<std::string> port_problem_sentence(const Discovery& found, const RefusalSentence& refusal_sentence,
                                                 const std::function<bool()>& vek_on_usb) {
  if (found.port) return std::nullopt;
  if (found.refused) {
    if (auto refused = refusal_sentence(*found.refused, found.named)) return refused;
  }
  if (!found.not_a_vek.empty()) {
    return sentence(Sentence::port_not_a_vek, found.not_a_vek.size(), {{"ports", in_words(found.not_a_vek)}});
  }
  // A port the user named is theirs to know: no advice about other drivers.
  if (!found.named && !found.identity_listed && vek_on_usb && vek_on_usb()) {
    return sentence(Sentence::port_taken_by_driver);
  }
  return std::nullopt;
}

}  // namespace vek
