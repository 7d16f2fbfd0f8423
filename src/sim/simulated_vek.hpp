#pragma once
// A simulated VEK behind a pseudo-terminal. The host opens port_path() like a real
// serial port; the simulator plays the device on the master side on its own thread. Like a
// real device it does not hold its port open itself: what it sends while nobody has the
// port open is lost.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "device/sha1.hpp"

namespace vek::sim {

// The VEK's line: 115200 bit/s with 8N1 framing, ten bits a byte, in each direction.
inline constexpr std::uint64_t kLineBytesPerSecond = 115200 / 10;

// A frame the device sends of its own accord.
struct SimFrame {
  std::uint8_t id = 0;
  std::string payload;
};

struct SimConfig {
  // Payload of the reply to ID_GET_VERSION.
  std::string version = "VEK 2.1.0";
  // Payload of the reply to ID_GET_SETTINGS: bytes 2 and 3 are firing and WiFi mode.
  std::array<std::uint8_t, 4> settings{0, 0, 1, 0};
  // Answers ID_GET_SETTINGS with this payload instead (a block of another firmware's size).
  std::optional<std::vector<std::uint8_t>> settings_answer{};
  // Answers nothing at all (a device that is not a VEK, or hung).
  bool silent = false;
  // Answers settings writes and firmware messages with an acknowledgement frame.
  bool acknowledge = true;
  // Acknowledges every motion-test request (start and stop), which awaits no answer, with
  // a frame of this identifier and the payload 00, as a VEK may.
  std::optional<std::uint8_t> motion_acknowledgement{};
  // Acknowledges the motion test's stop this much later than its other answers (behind a
  // burst of reports, or a slow UART); what it answers after that waits behind it.
  std::chrono::milliseconds motion_stop_acknowledgement_delay{0};
  // The motion-test stops, counted from 0 (the stop that follows the identification of
  // every connection to a VEK), whose acknowledgement never reaches the host (lost on a
  // noisy cable).
  std::vector<int> lost_motion_stop_acknowledgements{};
  // Sent unasked as the line opens (a start-up notice): once, when the first frame from
  // the host arrives, before anything that answers it.
  std::optional<SimFrame> startup_notice{};
  // Bytes that are no frame, sent once before the first answer, as a VEK just switched on
  // prints while it starts.
  std::string boot_message{};
  // Noise on the cable: these bytes go out `noise_ahead` before every answer, which then
  // comes that much later (a stray byte 200 ms before each answer).
  std::string noise_before_answers{};
  std::chrono::milliseconds noise_ahead{0};
  // And these right after the motion report numbered `noisy_report` (from 0).
  std::string noise_after_report{};
  std::uint64_t noisy_report = 0;
  // Settings reads left unanswered before the device answers them again (a frame lost
  // on the cable; a device that answers its version but not its settings).
  int settings_answers_to_drop = 0;
  // Delay before each reply (a late reply is taken by the host's next request).
  std::chrono::milliseconds reply_delay{0};
  // Reply identifier override: answers every request with this identifier instead.
  std::optional<std::uint8_t> wrong_reply_id{};
  // Motion reports while the motion test runs: one every motion_interval, the
  // payload made by motion_text(index) (default "x=.. y=.. z=..").
  std::chrono::microseconds motion_interval{std::chrono::milliseconds(20)};
  std::function<std::string(std::uint64_t index)> motion_text{};
  // Streams motion reports from the start, as a VEK whose motion test was left
  // running (the host that started it was killed, or the VEK was unplugged on its own
  // battery during a test): a host that opens the port lands in the middle of a report.
  bool streaming = false;
  // Emulates the wire time of 115200 bit/s 8N1 (10 bits a byte) in both directions.
  bool wire_time = false;
  // Sends each byte this long after the one before (a slow device, a byte every 50 ms),
  // whatever it sends; and every `slow_byte_every`-th byte it sends after
  // `slow_byte_interval` instead (the device busy with something else for a moment).
  std::chrono::milliseconds byte_interval{0};
  int slow_byte_every = 0;
  std::chrono::milliseconds slow_byte_interval{0};
};

struct SimFirmware {
  std::optional<std::uint32_t> announced_length;  // from ID_FIRMWARE_BEGIN
  std::vector<std::uint8_t> image;                // concatenated ID_FIRMWARE_DATA payloads
  std::optional<Sha1Digest> received_digest;      // from ID_FIRMWARE_END
  bool digest_matches = false;                    // received_digest == SHA-1(image)
  int begin_count = 0;
  int end_count = 0;
};

class SimulatedVek {
 public:
  explicit SimulatedVek(SimConfig config = {});
  ~SimulatedVek();
  SimulatedVek(const SimulatedVek&) = delete;
  SimulatedVek& operator=(const SimulatedVek&) = delete;

  // The slave side's path, e.g. /dev/pts/7, set raw (no echo) before the host opens it;
  // empty when the device could not start.
  const std::string& port_path() const;
  // Why the device could not start (the system has no pseudo-terminal or thread to give);
  // none when it runs.
  const std::optional<Error>& failure() const;

  // Changes the behaviour from now on (thread-safe).
  void configure(const std::function<void(SimConfig&)>& change);

  // Every complete frame received from the host, in arrival order, as raw bytes.
  std::vector<std::vector<std::uint8_t>> received_frames() const;
  // When each of them had come in whole, in the same order.
  std::vector<std::chrono::steady_clock::time_point> received_times() const;
  // How many bytes those frames hold in all.
  std::size_t bytes_received() const;
  // Forgets the frames received so far (what a test has seen to, such as the connection's
  // identification and the motion-test stop that follows it).
  void clear_received_frames();
  // Waits until at least `count` frames were received; false on time-out.
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const;

  // Sends bytes to the host as they are (faults: garbage, odd lengths, cut frames).
  void send_raw(std::span<const std::uint8_t> bytes);
  // Sends one DPS frame with a correct length field.
  void send_frame(std::uint8_t id, std::span<const std::uint8_t> payload);

  // Closes the master side: the host sees the device gone. Nothing is sent afterwards.
  void unplug();

  bool motion_running() const;
  std::uint64_t motion_reports_sent() const;
  SimFirmware firmware() const;
  // With wire_time: how long, in all, the emulated line has run behind its schedule so
  // far (the sleeps that pace it ended late), so that a measurement can leave out what the
  // simulation itself added.
  std::chrono::nanoseconds line_lateness() const;
  // The bytes given up because the host read nothing for half a second while the line was
  // full: lost to the host, as on a real line (the reports they belonged to still count as
  // sent).
  std::uint64_t bytes_unheard() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vek::sim
