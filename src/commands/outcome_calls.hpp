#pragma once
// What the page is told of each device command's outcome, and what standard output says of
// it, written once for both hosts: each host runs its command its own way (the desktop on
// its command thread, the browser from its event loop) and hands the outcome here, or
// hands its device (a Requester) to the command's steps here.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "device/discovery_outcome.hpp"
#include "device/requester.hpp"
#include "device/settings.hpp"

namespace vek {

// One page call: its script, which the host evaluates in the page.
using CallPage = std::function<void(std::string_view script)>;

// "discover": "port=" with the port kept or "-", the page told the same and whether the
// motion test is offered, then the sentence about what stands between the user and the VEK
// (empty for none) when it differs from `shown`, which is what the page shows now.
void tell_discovery(const Discovery& found, bool motion_test, const std::optional<std::string>& problem,
                    std::string& shown, const CallPage& call_page);

// "connect:": the line that says it began.
void say_connecting(std::string_view port);

// "readsettings" with the device the host holds (none: the page searches again): the
// settings and the version text, or what to do about settings that did not come. A device
// that has gone is told otherwise (the host's own call). `done` runs once it has ended.
void read_settings_command(Requester* device, const CallPage& call_page, Then<std::monostate> done);

// "writesettings:" with the JSON the page sent: the device's answer, true or false, or
// nothing at all for a text that is no settings record.
void write_settings_command(Requester* device, std::string_view json, const CallPage& call_page,
                            Then<std::monostate> done);

}  // namespace vek
