#pragma once
// What the searching pane says of what stands between the user and the VEK, whichever host
// searched: one plain sentence with the port and the fix, in the program's words; none when
// the search met no such problem. Each host words its own refusals (the desktop from the
// system's reason for an open, the browser from what Web Serial can tell).
#include <functional>
#include <optional>
#include <string>

#include "device/discovery_outcome.hpp"

namespace vek {

// The sentence for a port that could not be reached and has a fix to offer; none where it
// has none (a port that vanished between the listing and the opening is simply not there
// any more). `named`: the user named the port.
using RefusalSentence = std::function<std::optional<std::string>(const RefusedPort& refused, bool named)>;

// A port that cannot be reached comes first, then the boards that answered as no VEK
// does, then a VEK whose serial port another driver took (`vek_on_usb`, asked only when no
// listed port carries its identity and no port was named; none where the host cannot tell).
std::optional<std::string> port_problem_sentence(const Discovery& found, const RefusalSentence& refusal_sentence,
                                                 const std::function<bool()>& vek_on_usb);

}  // namespace vek
