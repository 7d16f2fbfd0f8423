#include "sim/simulated_vek.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <thread>

#include "base/unique_fd.hpp"
#include "link/message.hpp"
#include "sim/device_frame.hpp"
#include "sim/pty_pair.hpp"

namespace vek::sim {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::chrono::nanoseconds kByteTime = std::chrono::nanoseconds(std::chrono::seconds(1)) / kLineBytesPerSecond;
// Paced output goes out in pieces of this many bytes (about 1.4 ms of line time each), so
// the host sees a long frame trickle in as it would from the real line.
constexpr std::size_t kPacedPiece = 16;
// A host that reads nothing for this long is not listening; what the device sends then is
// lost, as it would be on a real line, rather than holding up the device.
constexpr auto kStalledLineLimit = std::chrono::milliseconds(500);
// Motion reports that fell due this long ago or longer are skipped, not sent late.
constexpr auto kMotionCatchUpLimit = std::chrono::milliseconds(10);

std::string default_motion_text(std::uint64_t index) {
  return "x=" + std::to_string(12 + static_cast<int>(index % 5)) + " y=-3 z=981 n=" + std::to_string(index);
}

struct PendingReply {
  Clock::time_point due;
  Bytes frame;
};

}  // namespace

struct SimulatedVek::Impl {
  PtyPair pty;
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  // Why the device could not start (no pseudo-terminal, no thread); it then has no line.
  std::optional<Error> failure;

  // State shared with the test's thread.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  SimConfig config;
  std::vector<Bytes> frames;
  std::vector<Clock::time_point> frame_times;
  SimFirmware firmware;
  bool motion = false;
  std::uint64_t reports_sent = 0;
  // How long the emulated line ran behind its schedule: the sleeps that pace it ended late.
  std::atomic<std::int64_t> late_ns{0};
  std::atomic<std::uint64_t> bytes_unheard{0};
  bool stopping = false;
  bool unplug_requested = false;
  bool unplugged = false;

  // The line towards the host; the device thread and send_raw callers take turns on it.
  std::mutex line_mutex;
  Clock::time_point line_free_at{};
  std::uint64_t bytes_paced = 0;  // sent a byte at a time (byte_interval)

  // Only the device thread touches these.
  bool port_open = false;              // somebody has the port open, as far as the master knows
  Bytes received;                      // host bytes not yet forming a whole frame
  Clock::time_point received_since{};  // when the first of them was read
  Clock::time_point receive_line_free_at{};
  std::deque<PendingReply> replies;
  bool heard_host = false;
  int motion_stops = 0;
  Clock::time_point next_report{};

  std::thread thread;  // started last, once everything above exists

  explicit Impl(SimConfig initial) : config(std::move(initial)) {
    if (!wake) {
      failure = system_error(errno, "eventfd");
      return;
    }
    auto pair = open_pty_pair();
    if (!pair) {
      failure = pair.error();
      return;
    }
    pty = std::move(*pair);
    // A real device does not hold its own port open: whoever opens the port is its only
    // user, as another program's open descriptors show.
    pty.slave.reset();
    if (config.streaming) {
      motion = true;
      next_report = Clock::now();
    }
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
      failure = Error(error.code(), std::string("no thread for the simulated VEK: ") + error.what());
      pty = {};
    }
  }

  ~Impl() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    signal();
    thread.join();
  }

  void signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake.get(), &one, sizeof one);
  }

  SimConfig config_copy() const {
    std::lock_guard lock(mutex);
    return config;
  }

  // --- the line towards the host ---

  // What the device sends while nobody has the port open is lost, as on a real line.
  // Called with the line's lock held.
  bool line_hung_up() const {
    pollfd entry{pty.master.get(), 0, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP);
  }

  // How the device's bytes go out: at once, at the line's rate (wire_time), or a byte at a
  // time with the given pause (byte_interval).
  struct Pace {
    std::chrono::nanoseconds per_byte{0};
    std::size_t piece = 0;
    int slow_every = 0;
    std::chrono::nanoseconds slow{0};
  };
  static Pace pace_of(const SimConfig& config) {
    if (config.byte_interval.count() > 0) {
      return {config.byte_interval, 1, config.slow_byte_every, config.slow_byte_interval};
    }
    if (config.wire_time) return {kByteTime, kPacedPiece};
    return {};
  }

  void transmit(std::span<const std::uint8_t> bytes, Pace pace) {
    std::lock_guard line(line_mutex);
    if (!pty.master) return;
    if (pace.per_byte.count() == 0) {
      write_to_master(bytes);
      return;
    }
    line_free_at = std::max(line_free_at, Clock::now());
    while (!bytes.empty()) {
      const auto piece = bytes.first(std::min(bytes.size(), pace.piece));
      const bool slow = pace.slow_every > 0 && ++bytes_paced % static_cast<std::uint64_t>(pace.slow_every) == 0;
      // The piece reaches the host when its last bit has crossed the line.
      line_free_at += slow ? pace.slow : pace.per_byte * static_cast<long>(piece.size());
      std::this_thread::sleep_until(line_free_at);
      note_lateness(line_free_at);
      write_to_master(piece);
      bytes = bytes.subspan(piece.size());
    }
  }

  void note_lateness(Clock::time_point due) {
    const auto late = Clock::now() - due;
    if (late.count() > 0) late_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(late).count();
  }

  // Piece by piece, as a line carries it: a port opened while a frame goes out gets its rest.
  void write_to_master(std::span<const std::uint8_t> bytes) {
    if (line_hung_up()) return;
    while (!bytes.empty()) {
      const ssize_t written = ::write(pty.master.get(), bytes.data(), bytes.size());
      if (written > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN) return;
      pollfd entry{pty.master.get(), POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(kStalledLineLimit.count()));
      if (ready == 0 || (ready < 0 && errno != EINTR)) {
        bytes_unheard += bytes.size();
        return;
      }
      if ((entry.revents & POLLHUP) && !(entry.revents & POLLOUT)) return;  // the port was closed
    }
  }

  void close_line() {
    std::lock_guard line(line_mutex);
    pty.master.reset();
    pty.slave.reset();
  }

  // --- the device thread ---

  void run() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (stopping) return;
        if (unplug_requested && !unplugged) {
          lock.unlock();
          close_line();
          replies.clear();
          lock.lock();
          unplugged = true;
          motion = false;
          changed.notify_all();
        }
      }
      wait_for_work();
      receive();
      send_due_replies();
      send_due_report();
    }
  }

  // Sleeps until the host sends, a reply or report falls due, or the test signals.
  void wait_for_work() {
    std::optional<Clock::time_point> until;
    if (!replies.empty()) until = replies.front().due;
    bool streaming = false;
    {
      std::lock_guard lock(mutex);
      streaming = motion && !config.silent;
    }
    if (streaming) until = until ? std::min(*until, next_report) : next_report;
    // To the nanosecond: a wait rounded up to whole milliseconds would hold reports due
    // every 100 us to one a millisecond.
    timespec timeout{};
    if (until) {
      const auto left = std::max(std::chrono::nanoseconds(*until - Clock::now()), std::chrono::nanoseconds(0));
      timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    // The master is only closed by this thread, so reading its number here is safe. While
    // nobody has the port open the master only reports its hang-up: the wait is then for
    // the port's next open instead.
    const int master = pty.master && port_open ? pty.master.get() : -1;
    pollfd entries[3]{{master, POLLIN, 0}, {wake.get(), POLLIN, 0}, {pty.port_watch.get(), POLLIN, 0}};
    if (::ppoll(entries, 3, until ? &timeout : nullptr, nullptr) <= 0) return;
    if (entries[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto got = ::read(wake.get(), &count, sizeof count);
    }
    if ((entries[0].revents & POLLHUP) && !(entries[0].revents & POLLIN)) {
      port_open = false;
      // What its last user left half sent is not the start of the next one's frame.
      received.clear();
    }
    // An open or a close since: newer than the hang-up above, which the next wait looks at
    // again.
    if (entries[2].revents & POLLIN) {
      char events[4096];
      while (::read(pty.port_watch.get(), events, sizeof events) > 0) {
      }
      port_open = true;
    }
  }

  void receive() {
    if (!pty.master) return;
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t got = ::read(pty.master.get(), chunk, sizeof chunk);
      if (got <= 0) break;
      if (received.empty()) received_since = Clock::now();
      received.insert(received.end(), chunk, chunk + got);
    }
    while (auto size = complete_frame_size()) {
      Bytes frame(received.begin(), received.begin() + static_cast<long>(*size));
      received.erase(received.begin(), received.begin() + static_cast<long>(*size));
      const SimConfig current = config_copy();
      if (current.wire_time) {
        // The device has the frame only once its last byte has crossed the line.
        receive_line_free_at = std::max(receive_line_free_at, received_since) + kByteTime * static_cast<long>(frame.size());
        std::this_thread::sleep_until(receive_line_free_at);
        note_lateness(receive_line_free_at);
      }
      received_since = Clock::now();
      handle(frame, current);
    }
  }

  // The size of the frame at the head of the received bytes, once all of it is in. A
  // second byte with bit 7 set marks the short form (identifier 0x80 and above); a DPS
  // length never reaches 0x8000.
  std::optional<std::size_t> complete_frame_size() const {
    if (received.size() < 2) return std::nullopt;
    std::size_t size = 0;
    if (received[1] & 0x80) {
      size = std::max<std::size_t>(received[0], 2);
    } else {
      size = std::max<std::size_t>(received[0] | (static_cast<std::size_t>(received[1]) << 8), 2);
    }
    if (received.size() < size) return std::nullopt;
    return size;
  }

  // The frame is recorded after it took effect, so a test that saw it arrive also sees
  // its consequences (motion state, firmware image, a scheduled reply).
  void handle(const Bytes& frame, const SimConfig& current) {
    act_on(frame, current);
    {
      std::lock_guard lock(mutex);
      frames.push_back(frame);
      frame_times.push_back(Clock::now());
    }
    changed.notify_all();
  }

  void act_on(const Bytes& frame, const SimConfig& current) {
    if (current.silent) return;
    if (!std::exchange(heard_host, true)) {
      if (!current.boot_message.empty()) {
        replies.push_back({Clock::now(), Bytes(current.boot_message.begin(), current.boot_message.end())});
      }
      if (current.startup_notice) {
        replies.push_back({Clock::now() + current.reply_delay,
                           device_frame(current.startup_notice->id, std::string_view(current.startup_notice->payload))});
      }
    }
    const bool short_form = frame[1] & 0x80;
    const std::size_t header = short_form ? 2 : 3;
    if (frame.size() < header) return;
    const std::uint8_t id = frame[header - 1];
    const std::span<const std::uint8_t> payload(frame.data() + header, frame.size() - header);

    const Bytes acknowledgement{0};
    switch (id) {
      case ID_GET_VERSION:
        reply(current, id, {reinterpret_cast<const std::uint8_t*>(current.version.data()), current.version.size()});
        break;
      case ID_GET_SETTINGS:
        if (current.settings_answers_to_drop > 0) {
          std::lock_guard lock(mutex);
          --config.settings_answers_to_drop;
          break;
        }
        if (current.settings_answer) {
          reply(current, id, *current.settings_answer);
        } else {
          reply(current, id, current.settings);
        }
        break;
      case ID_SET_SETTINGS:
        if (payload.size() == 4) {
          std::lock_guard lock(mutex);
          config.settings[2] = payload[2];
          config.settings[3] = payload[3];
        }
        if (current.acknowledge) reply(current, id, acknowledgement);
        break;
      case ID_GUN_MOTION:
        if (!payload.empty()) set_motion(payload[0] != 0, current);
        if (current.motion_acknowledgement) {
          const bool stop = !payload.empty() && payload[0] == 0;
          const bool lost = stop && std::ranges::count(current.lost_motion_stop_acknowledgements, motion_stops) > 0;
          if (!lost) {
            reply(current, *current.motion_acknowledgement, acknowledgement,
                  stop ? current.motion_stop_acknowledgement_delay : std::chrono::milliseconds(0));
          }
        }
        if (!payload.empty() && payload[0] == 0) ++motion_stops;
        break;
      case ID_FIRMWARE_BEGIN:
        begin_firmware(payload);
        if (current.acknowledge) reply(current, id, acknowledgement);
        break;
      case ID_FIRMWARE_DATA:
        append_firmware(payload);
        if (current.acknowledge) reply(current, id, acknowledgement);
        break;
      case ID_FIRMWARE_END:
        end_firmware(payload);
        if (current.acknowledge) reply(current, id, acknowledgement);
        break;
      default:
        break;  // not a request this device knows
    }
  }

  // Replies go out in the order of the requests: one that is due waits behind an earlier
  // one that is not.
  void reply(const SimConfig& current, std::uint8_t request_id, std::span<const std::uint8_t> payload,
             std::chrono::milliseconds later = {}) {
    const auto due = Clock::now() + current.reply_delay + later;
    if (!current.noise_before_answers.empty()) {
      replies.push_back({due, Bytes(current.noise_before_answers.begin(), current.noise_before_answers.end())});
    }
    replies.push_back({due + current.noise_ahead, device_frame(current.wrong_reply_id.value_or(request_id), payload)});
  }


  void set_motion(bool start, const SimConfig& current) {
    std::lock_guard lock(mutex);
    if (start && !motion) next_report = Clock::now() + current.motion_interval;
    motion = start;
  }

  void begin_firmware(std::span<const std::uint8_t> payload) {
    std::lock_guard lock(mutex);
    firmware.announced_length.reset();
    if (payload.size() == 4) {
      firmware.announced_length = static_cast<std::uint32_t>(payload[0]) | (static_cast<std::uint32_t>(payload[1]) << 8) |
                                  (static_cast<std::uint32_t>(payload[2]) << 16) |
                                  (static_cast<std::uint32_t>(payload[3]) << 24);
    }
    firmware.image.clear();
    firmware.received_digest.reset();
    firmware.digest_matches = false;
    ++firmware.begin_count;
  }

  void append_firmware(std::span<const std::uint8_t> payload) {
    std::lock_guard lock(mutex);
    firmware.image.insert(firmware.image.end(), payload.begin(), payload.end());
  }

  void end_firmware(std::span<const std::uint8_t> payload) {
    std::lock_guard lock(mutex);
    ++firmware.end_count;
    firmware.received_digest.reset();
    firmware.digest_matches = false;
    if (payload.size() != Sha1Digest{}.size()) return;
    Sha1Digest digest{};
    std::copy(payload.begin(), payload.end(), digest.begin());
    firmware.received_digest = digest;
    Sha1 image_digest;
    image_digest.update(firmware.image);
    firmware.digest_matches = image_digest.digest() == digest;
  }

  void send_due_replies() {
    while (!replies.empty() && replies.front().due <= Clock::now()) {
      const Bytes frame = std::move(replies.front().frame);
      replies.pop_front();
      transmit(frame, pace_of(config_copy()));
    }
  }

  void send_due_report() {
    std::uint64_t index = 0;
    SimConfig current;
    {
      std::lock_guard lock(mutex);
      if (!motion || config.silent || Clock::now() < next_report) return;
      index = reports_sent;
      current = config;
      const auto interval = std::max<std::chrono::microseconds>(current.motion_interval, std::chrono::microseconds(100));
      next_report += interval;
      // A thread woken a little late makes up for it, so the set rate holds on a busy
      // machine; after a real stall it carries on at the set rate rather than catching up
      // in a burst.
      if (next_report < Clock::now() - kMotionCatchUpLimit) next_report = Clock::now() + interval;
    }
    const std::string text = current.motion_text ? current.motion_text(index) : default_motion_text(index);
    transmit(device_frame(ID_GUN_MOTION, std::string_view(text)), pace_of(current));
    if (index == current.noisy_report && !current.noise_after_report.empty()) {
      transmit(Bytes(current.noise_after_report.begin(), current.noise_after_report.end()), pace_of(current));
    }
    {
      std::lock_guard lock(mutex);
      ++reports_sent;
    }
  }
};

SimulatedVek::SimulatedVek(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

SimulatedVek::~SimulatedVek() = default;

const std::string& SimulatedVek::port_path() const { return impl_->pty.slave_path; }

void SimulatedVek::configure(const std::function<void(SimConfig&)>& change) {
  {
    std::lock_guard lock(impl_->mutex);
    change(impl_->config);
  }
  impl_->signal();  // a new motion rate or silence takes effect at once
}

std::vector<std::vector<std::uint8_t>> SimulatedVek::received_frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frames;
}

std::size_t SimulatedVek::bytes_received() const {
  std::lock_guard lock(impl_->mutex);
  std::size_t bytes = 0;
  for (const Bytes& frame : impl_->frames) bytes += frame.size();
  return bytes;
}

std::vector<std::chrono::steady_clock::time_point> SimulatedVek::received_times() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frame_times;
}

void SimulatedVek::clear_received_frames() {
  std::lock_guard lock(impl_->mutex);
  impl_->frames.clear();
  impl_->frame_times.clear();
}

bool SimulatedVek::wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->frames.size() >= count; });
}

void SimulatedVek::send_raw(std::span<const std::uint8_t> bytes) {
  impl_->transmit(bytes, Impl::pace_of(impl_->config_copy()));
}

void SimulatedVek::send_frame(std::uint8_t id, std::span<const std::uint8_t> payload) { send_raw(device_frame(id, payload)); }

const std::optional<Error>& SimulatedVek::failure() const { return impl_->failure; }

void SimulatedVek::unplug() {
  if (!impl_->thread.joinable()) return;  // it never had a line
  std::unique_lock lock(impl_->mutex);
  impl_->unplug_requested = true;
  impl_->signal();
  impl_->changed.wait(lock, [&] { return impl_->unplugged; });
}

bool SimulatedVek::motion_running() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->motion;
}

std::uint64_t SimulatedVek::motion_reports_sent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->reports_sent;
}

std::uint64_t SimulatedVek::bytes_unheard() const { return impl_->bytes_unheard.load(); }

std::chrono::nanoseconds SimulatedVek::line_lateness() const { return std::chrono::nanoseconds(impl_->late_ns.load()); }

SimFirmware SimulatedVek::firmware() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->firmware;
}

}  // namespace vek::sim
