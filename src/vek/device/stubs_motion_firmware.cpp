// Placeholders until the motion test and the firmware update land.
#include "main/app_state.hpp"
#include "vek/device/firmware_file.hpp"
#include "vek/device/handlers.hpp"

namespace vek {
// A nonzero code, so callers that test the error see a failed open; the record stays unchanged.
std::error_code FirmwareFile::open(const std::string&) { return std::make_error_code(std::errc::not_supported); }
// No bytes and no error, and position does not advance.
FirmwareFile::Chunk FirmwareFile::next_chunk() { return {}; }
void Device::firmware_begin(std::uint32_t) {}
void Device::firmware_write(std::span<const std::uint8_t>) {}
void Device::firmware_end() {}
void Device::set_motion_test(bool) {}
void handle_test_accel(AppState&, Window&) {}
void handle_test_accel_stop(AppState&, Window&) {}
// Evaluates no script, so the page gets neither progress nor an error from here.
void handle_firmware_start_update(AppState&, Window&) {}
void handle_firmware_next(AppState&, Window&) {}
void handle_firmware_end(AppState&, Window&) {}
void start_motion_forwarder(AppState&, Window&) {}
}  // namespace vek
