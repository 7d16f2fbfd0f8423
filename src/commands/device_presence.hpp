#pragma once
// Following the device: when its worker has ended (the port failed for good: the cable
// was pulled), the slot is emptied, one line says so, and the page goes back to
// searching, so that a replugged VEK is found again under whatever name it now has.
#include <cstdint>

namespace vek {

class PageLink;
struct AppState;

// After each command: forgets the device in the slot if its link has closed.
void forget_device_if_gone(AppState& state, PageLink& link);

// From the MotionForwarder, whose channel closed: forgets the device with this link id,
// if the slot still holds it.
void forget_gone_device(AppState& state, PageLink& link, std::uint64_t link_id);

}  // namespace vek
