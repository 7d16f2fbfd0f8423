#pragma once
// What a search for the VEK came to, whichever host searched: the port kept, the first port
// that could not be opened, the boards that answered as no VEK does.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vek {

// A port with the VEK's USB identity that was not opened because another program holds
// it, or that could not be opened, and why.
struct RefusedPort {
  std::string name;
  Error reason;
  // Whether another program was seen holding it, so that it was not opened at all; and
  // that program's command name, where the system shows it.
  bool seen_held = false;
  std::string program = {};
};

struct Discovery {
  // The port whose device identified itself as a VEK; its device is kept.
  std::optional<std::string> port;
  // The first candidate, in the order asked, that another program holds or that could not
  // be opened (no permission, in use), if any.
  std::optional<RefusedPort> refused;
  // The listed candidates that answered as no VEK does (DiscoveryMemory::not_a_vek), in
  // the listing's order: left alone until they are plugged in anew.
  std::vector<std::string> not_a_vek;
  // Whether any listed port carried the VEK's USB identity.
  bool identity_listed = false;
  // Whether the user named the one port to ask (--port): its identity and name then do not
  // matter, and a name that leads to no port is the refusal (ENOENT: there is none;
  // ENOTTY: it is no terminal).
  bool named = false;
};

}  // namespace vek
