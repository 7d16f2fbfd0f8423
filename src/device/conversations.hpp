#pragma once
// What the host asks the VEK, in which order, and what it makes of the answers, written
// once for both hosts over a Requester: the identification, the settings read (the version
// first, then the settings block) and write, and the motion test's requests. Each step
// hands its outcome to its continuation.
#include <string>

#include "base/result.hpp"
#include "device/requester.hpp"
#include "device/settings.hpp"
#include "link/message.hpp"

namespace vek {

// The version text when the device identifies itself as a VEK (LinkError::unexpected_reply
// when it answers anything else).
void identify(Requester& device, Then<Result<std::string>> identified);

// The version, then the settings: `device.version` is replaced whatever the first answer
// (a failed read never leaves an earlier device's text), and the settings are asked for
// whatever became of it. A settings answer that is not a settings block fails with
// LinkError::unreadable_answer, its detail saying how many bytes came.
void read_settings(Requester& device, Then<Result<VekSettings>> read);

// The settings block with the modes (the name stays on the host); any answer is success.
void write_settings(Requester& device, const VekSettings& settings, Then<Result<void>> written);

// The motion test's start or stop, which awaits no answer: while the test runs the device
// answers with a stream of reports.
Message motion_test_request(bool enable);

// A VEK whose motion test was left running (the last run ended during the test, or it kept
// streaming on its own battery) would bury every answer in reports: the first request of a
// connection to a port known to be a VEK's stops the test. Nobody waits for its answer, if
// one comes. A port not yet known to be a VEK's is sent nothing but the identification.
inline bool stop_motion_left_running(Requester& device) { return device.send_request(motion_test_request(false)); }

}  // namespace vek
