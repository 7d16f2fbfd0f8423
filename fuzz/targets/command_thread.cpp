// The page's commands on the command thread, in any order and at any moment, against a
// device whose answers come at once, late (behind the next request), twice or never, with
// Close at the end. The test's thread plays the window's and the device's: it hands the
// commands over as the window's command callback does, runs what is posted to it now and
// then, and answers what the commands asked of the device.
//
// Properties:
// - The page calls come in the order of the commands: after each command the input's
//   commands are followed by a mark ("firmware_next" with no image, which calls
//   vek.firmware_progress(0, 0, null) and asks nothing of the device), and between two
//   marks come only calls that the command between them makes, besides a motion report or
//   the device's going, which come of their own accord.
// - Once Close has been handed over, no request that awaits an answer goes out: the device
//   gets at most the one that was on its way.
// - Close ends the commands (stop() returns, the thread is joined), and once the state is
//   released nothing they started is left running.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/command_thread.hpp"
#include "device/settings.hpp"
#include "fuzz_check.hpp"
#include "link/channel.hpp"
#include "link/message.hpp"
#include "silent_diagnostics.hpp"

using vek::fuzz::require;

namespace {

using Strings = std::vector<std::string>;

// The window: every script it evaluates is recorded, and work posted to it waits until
// the test's thread runs it. Closed, it refuses posts, as the real one does.
class FuzzWindow final : public vek::Window {
 public:
  struct Queue final : vek::WindowPoster {
    std::mutex mutex;
    std::deque<vek::WindowWork> work;
    bool open = true;
    bool post(vek::WindowWork item) override {
      std::lock_guard lock(mutex);
      if (!open) return false;
      work.push_back(std::move(item));
      return true;
    }
  };

  void evaluate_script(std::string_view script) override { scripts.emplace_back(script); }
  void close() override {
    std::lock_guard lock(queue->mutex);
    queue->open = false;
    queue->work.clear();
  }
  void stop(vek::Error) override { close(); }
  std::shared_ptr<vek::WindowPoster> cross_thread_handle() override { return queue; }
  void run_after(std::chrono::milliseconds, vek::WindowWork) override {}
  bool ask_where_to_save(const vek::SaveFileQuestion&, vek::SaveFileAnswer) override { return false; }

  void run_posted() {
    std::deque<vek::WindowWork> batch;
    {
      std::lock_guard lock(queue->mutex);
      batch.swap(queue->work);
    }
    for (auto& item : batch) item(*this);
  }

  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  Strings scripts;
};

enum class Answers : std::uint8_t { at_once, late, twice, never };

// The device, played by the test's thread: each time it is served it takes the requests
// that came and answers those that await an answer as `answers` says. Counts them.
class FuzzDevice {
 public:
  FuzzDevice() {
    auto [requests_sender, requests_receiver] = vek::make_channel<vek::Message>();
    auto [replies_sender, replies_receiver] = vek::make_channel<vek::Message>();
    auto [motion_sender, motion_receiver] = vek::make_channel<vek::Message>();
    device.emplace(std::move(requests_sender), std::move(replies_receiver), std::move(motion_receiver), "fuzzed");
    requests_.emplace(std::move(requests_receiver));
    replies_.emplace(std::move(replies_sender));
    motion_.emplace(std::move(motion_sender));
  }

  void serve() {
    for (;;) {
      auto received = requests_->try_recv();
      auto* request = std::get_if<vek::Message>(&received);
      if (request == nullptr) return;
      if (held_) [[maybe_unused]] auto refused = replies_->send(*std::exchange(held_, std::nullopt));
      if (request->id == vek::ID_GUN_MOTION || request->id == vek::ID_STOP_WORKER) continue;
      ++awaited_requests;
      if (answers == Answers::late) {
        held_ = answer_to(*request);
        continue;
      }
      const int copies = answers == Answers::twice ? 2 : answers == Answers::at_once ? 1 : 0;
      for (int i = 0; i < copies; ++i) [[maybe_unused]] auto refused = replies_->send(answer_to(*request));
    }
  }

  // The device says something unasked: a reply, or a motion report.
  void speak(bool report) {
    if (report) {
      [[maybe_unused]] auto refused = motion_->send(message(vek::ID_GUN_MOTION, "x=1 y=2 z=3"));
    } else {
      [[maybe_unused]] auto refused = replies_->send(message(0x06, "\x01"));
    }
  }

  vek::DeviceSlot device;
  Answers answers = Answers::at_once;
  int awaited_requests = 0;

 private:
  static vek::Message message(std::uint32_t id, std::string_view payload) {
    return vek::Message::request(id, std::vector<std::uint8_t>(payload.begin(), payload.end()));
  }

  static vek::Message answer_to(const vek::Message& request) {
    switch (request.id) {
      case vek::ID_GET_VERSION:
        return message(request.id, "VEK 1.0");
      case vek::ID_GET_SETTINGS:
        return message(request.id, std::string_view("\x00\x00\x01\x00", 4));
      default:
        return message(request.id, "\x01");
    }
  }

  // The worker's ends; going with this object, they close the channels the Device and a
  // forwarder wait on.
  std::optional<vek::Receiver<vek::Message>> requests_;
  std::optional<vek::Sender<vek::Message>> replies_;
  std::optional<vek::Sender<vek::Message>> motion_;
  std::optional<vek::Message> held_;
};

const Strings kCommands = {
    "readsettings",
    "writesettings:" + vek::VekSettings{1, 0, ""}.to_json(),
    "test_accel",
    "test_accel_stop",
    "connect:fuzzed",
    "discover",
    "firmware_end",
};
constexpr std::string_view kMark = "firmware_next";
const std::string kMarkCall = "vek.firmware_progress(0, 0, null)";

// The page calls a command makes.
bool made_by(std::string_view command, const std::string& call) {
  const auto word = command.substr(0, command.find(':'));
  const auto any_of = [&](std::initializer_list<std::string_view> beginnings) {
    for (const std::string_view beginning : beginnings) {
      if (call.starts_with(beginning)) return true;
    }
    return false;
  };
  if (word == "readsettings") {
    return any_of({"vek.settings(", "vek.version(", "vek.settings_unanswered()", "vek.settings_unreadable()"});
  }
  if (word == "writesettings") return any_of({"vek.settings_result("});
  if (word == "connect") return any_of({"vek.connected("});
  if (word == "discover") return any_of({"vek.discovered(\"-\")", "vek.enable_gun_motion_test(", "vek.port_problem("});
  if (word == "firmware_end") return any_of({"vek.firmware_error("});
  return false;
}

bool of_its_own_accord(const std::string& call) {
  return call.starts_with("vek.gun_motion(") || call == "vek.device_gone()";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vek::fuzz::silence_diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  FuzzWindow window;
  std::weak_ptr<vek::WindowPoster> poster = window.queue;
  Strings dispatched;
  {
    auto fuzz_device = std::make_unique<FuzzDevice>();
    auto state = std::make_unique<vek::AppState>();
    state->device = std::move(fuzz_device->device);
    state->list_ports = [] { return std::vector<vek::PortInfo>{}; };
    state->vek_on_usb = [] { return false; };
    auto commands = std::move(*vek::CommandThread::start(*state, window.queue));

    while (input.remaining_bytes() > 0 && dispatched.size() < 64) {
      fuzz_device->serve();
      const auto step = input.ConsumeIntegral<std::uint8_t>();
      switch (step % 6) {
        case 0:
        case 1: {
          const std::string& command = kCommands[input.ConsumeIntegral<std::uint8_t>() % kCommands.size()];
          commands->dispatch(window, command);
          commands->dispatch(window, kMark);
          dispatched.push_back(command);
          break;
        }
        case 2:
          fuzz_device->answers = static_cast<Answers>(input.ConsumeIntegral<std::uint8_t>() % 4);
          break;
        case 3:
          window.run_posted();
          break;
        case 4:
          // A moment for the other threads to move on.
          for (int i = input.ConsumeIntegralInRange<int>(0, 15); i >= 0; --i) std::this_thread::yield();
          break;
        case 5:
          fuzz_device->speak(input.ConsumeBool());
          break;
      }
    }

    commands->dispatch(window, "close");
    fuzz_device->serve();
    const int awaited_at_close = fuzz_device->awaited_requests;
    commands->stop();
    fuzz_device->serve();
    window.run_posted();
    require(fuzz_device->awaited_requests <= awaited_at_close + 1,
            "once Close is handed over, no request that awaits an answer goes out");

    // The state is the test's again. The device's going closes the channels that any
    // forwarder waits on.
    state.reset();
    fuzz_device.reset();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!poster.expired() && window.queue.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  require(window.queue.use_count() == 1, "nothing the commands started is left running");

  std::size_t segment = 0;
  for (const std::string& call : window.scripts) {
    if (call == kMarkCall) {
      ++segment;
      require(segment <= dispatched.size(), "a mark for every command, no more");
      continue;
    }
    if (of_its_own_accord(call)) continue;
    require(segment < dispatched.size(), "no page call of a command after the last command's mark");
    require(made_by(dispatched[segment], call), "between two marks, only the page calls of the command between them");
  }
  return 0;
}
