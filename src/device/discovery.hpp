#pragma once
// Finding the serial port behind which a VEK is attached.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error.hpp"
#include "device/device.hpp"
#include "device/discovery_outcome.hpp"
#include "device/discovery_timing.hpp"
#include "device/discovery_memory.hpp"
#include "device/usb_identities.hpp"
#include "ports/port_list.hpp"

namespace vek {

// The USB identity of the VEK's USB-to-serial bridge: the first of kVekUsbIdentities.
inline constexpr std::uint16_t USB_VENDOR_ID = kVekUsbIdentities[0].vendor_id;
inline constexpr std::uint16_t USB_PRODUCT_ID = kVekUsbIdentities[0].product_id;

// How often a round that waits for its candidates' answers looks at the port listing (which
// the port watch keeps), so that a port that appears meanwhile is asked at once.
inline constexpr std::chrono::milliseconds kNewPortsLookedForEvery{50};
// How long a candidate that is let go (and a device held on entry that no longer
// identifies itself) has, at most, to take the stop request and close its port: its worker
// wakes for the request and takes it within the pass, which never waits longer than the
// port's read time-out, whatever the line does. Should it take longer, the port stays this
// program's (LinkError::port_closing): asked again in a later round, and never reported as
// another program's.
inline constexpr std::chrono::milliseconds kPauseAfterStop{1000};

// A USB port with one of kVekUsbIdentities.
bool has_device_usb_identity(const PortInfo& port);
// Those identities as a person reads them: "10C4:EA60".
std::string vek_usb_identities_text();

// Names under which the bridge appears: COM ports (Windows), call-out devices (macOS,
// ".../cu.*") and the Linux USB-serial devices. Case matters.
bool is_device_port_name(std::string_view name);

// Asks every listed candidate that is due (DiscoveryMemory) at once, each after its pause
// on a thread of its own, and keeps the first that identifies itself as a VEK: its name is
// the result's port and its Device stays in the slot, told to stop a motion test left
// running. A candidate that another program has open or locked is not opened at all. A
// candidate that answers otherwise is stopped and released, with its port closed, and so
// is every other at once once a VEK was kept. While the round waits for answers, a port
// that appears is asked at once. A slot that already holds a Device on entry is not
// replaced: it answers for the first candidate, and only when it no longer identifies
// itself are the others asked. Once a stop is requested on `stop` (the program ends),
// discovery gives up wherever it is, and the Device it keeps ends its waits on it too. The
// options choose the candidates' workers' pacing. With `named_port` (--port), that port
// alone is asked, whatever its USB identity and its name.
Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports, DiscoveryMemory& memory,
                           std::stop_token stop = {}, WorkerOptions options = {},
                           const std::optional<std::string>& named_port = std::nullopt);

// For a "connect:" that finds the slot empty: the named port asked as discovery asks a
// candidate (unless another program has it, opened, asked to identify itself, and kept
// only as a VEK, told to stop a motion test left running; otherwise released, its port
// closed). False when the slot stays empty.
bool connect_vek(DeviceSlot& slot, const std::string& port_name, std::stop_token stop = {});

}  // namespace vek
