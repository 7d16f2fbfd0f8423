#include <chrono>
#include <cstdint>
#include <vector>

#include "figures.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "vek/device/device.hpp"
#include "vek/device/sha1.hpp"
#include "wire.hpp"

namespace vek::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct UpdateRun {
  Seconds elapsed{};
  bool delivered = false;  // the device holds the whole image and a matching digest
};

std::vector<std::uint8_t> bench_image(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 131 + i / 1024) & 0xFF);
  return image;
}

std::vector<std::uint8_t> little_endian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// One request in flight at a time, as the page paces an update.
UpdateRun update_through_device(WorkerOptions worker, const std::vector<std::uint8_t>& image) {
  test::SimulatedVek device(test::SimConfig{.wire_time = true});
  DeviceSlot slot;
  Device::connect(slot, device.port_path(), worker);
  if (!slot) return {};

  const auto started = Clock::now();
  slot->send_request(Message::request(ID_FIRMWARE_BEGIN, little_endian(static_cast<std::uint32_t>(image.size()))));
  slot->wait_reply(kFirmwareReplyTimeout);
  Sha1 digest;
  for (std::size_t at = 0; at < image.size(); at += kFirmwareChunk) {
    const auto end = image.begin() + static_cast<long>(std::min(image.size(), at + kFirmwareChunk));
    std::vector<std::uint8_t> chunk(image.begin() + static_cast<long>(at), end);
    digest.update(chunk);
    slot->send_request(Message::request(ID_FIRMWARE_DATA, std::move(chunk)));
    slot->wait_reply(kFirmwareReplyTimeout);
  }
  const Sha1Digest sum = digest.digest();
  slot->send_request(Message::request(ID_FIRMWARE_END, {sum.begin(), sum.end()}));
  slot->wait_reply(kFirmwareReplyTimeout);
  const Seconds elapsed = Clock::now() - started;

  test::stop_device_worker(*slot);
  const test::SimFirmware received = device.firmware();
  return {elapsed, received.image == image && received.digest_matches};
}

}  // namespace

void firmware_update_figure(const BenchOptions& options, Report& report) {
  const std::size_t size = options.smoke ? 8 * 1024 : 256 * 1024;
  const std::vector<std::uint8_t> image = bench_image(size);
  const Seconds ceiling = wire_time(firmware_update_wire_bytes(size));

  const UpdateRun early = update_through_device({.early_wake = true}, image);
  const UpdateRun plain = update_through_device({.early_wake = false}, image);
  for (const UpdateRun* run : {&early, &plain}) {
    if (!run->delivered) report.fail("firmware update: the device did not receive the whole image with its digest");
  }

  // Payload rate over the ceiling's payload rate is the wire time over the time taken.
  const double early_ratio = ceiling / early.elapsed;
  const double plain_ratio = ceiling / plain.elapsed;
  report.add({.figure = "1. Firmware " + std::to_string(size / 1024) + " KiB, request round trips: payload rate / wire ceiling",
              .measured = fixed(early_ratio, 3),
              .baseline = fixed(plain_ratio, 3),
              .target = ">= 0.90",
              .met = early_ratio >= 0.90});
}

}  // namespace vek::bench
