#pragma once
// The browser edition's host: what the desktop's command thread, discovery and worker do
// between them, driven by the browser's events (the page's commands, the granted ports and
// their changes, what the ports read, the timer). The page's commands run one at a time, in
// the order the page sent them, each to its end before the next, as on the desktop; what
// they ask the VEK is the same conversations (device/conversations.hpp), and what they tell
// the page the same outcome calls (commands/outcome_calls.hpp).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_words.hpp"
#include "commands/outcome_calls.hpp"
#include "device/discovery_memory.hpp"
#include "device/discovery_outcome.hpp"
#include "web/browser_platform.hpp"
#include "web/timers.hpp"
#include "web/web_device.hpp"

namespace vek {

struct WebHostSetup {
  // The browser runs on Linux, where a port that cannot be opened may also want the group
  // dialout or have been taken by brltty.
  bool on_linux = false;
  // The browser has Web Serial at all (Firefox and Safari do not, nor a page not served
  // from a secure origin).
  bool has_serial = true;
};

class WebHost {
 public:
  using Clock = std::chrono::steady_clock;

  WebHost(BrowserPlatform& platform, WebHostSetup setup);
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // From the page: each text it passes to external.invoke.
  void command(std::string_view text);
  // From the browser: the ports it has granted this page, in its order, at the start and
  // after every change (a port plugged in, unplugged or chosen).
  void ports_granted(std::vector<BrowserPort> ports);
  // How an open_port ended.
  void port_opened(int id, bool opened);
  // What an open port read.
  void received(int id, std::span<const std::uint8_t> bytes);
  // An open port failed: its device was lost.
  void port_lost(int id);
  // The timer the host asked for.
  void wake();

 private:
  struct Round;
  using Done = std::function<void()>;

  // After every event: what is due runs, and the timer is set for what comes next.
  void settle();
  void run_next_command();
  void run(CommandWord word, std::string_view argument, Done done);

  void discover(Done done);
  void connect(const std::string& name, Done done);
  void read_settings(Done done);
  void write_settings(std::string_view json, Done done);
  void close_page();
  // Nothing more is done, and every open port is closed.
  void stop();

  // A round of discovery: every due candidate at once, each after its pause.
  void ask_due(Round& round);
  void ask(const std::shared_ptr<Round>& round, const BrowserPort& port, const CandidatePort& candidate);
  void answered(const std::shared_ptr<Round>& round);

  // Opens the port and asks it to identify itself, unless it is no longer `wanted` (asked
  // before the open and after it); the device when it is a VEK, whether the port opened, and
  // whether it said anything at all.
  void open_and_identify(const BrowserPort& port, const std::string& name, std::function<bool()> wanted,
                         std::function<void(std::shared_ptr<WebDevice> vek, bool opened, bool heard)> then);
  void open(int id, std::function<void(bool opened)> then);
  // The VEK found becomes the slot's device, told to stop a motion test left running.
  void keep(std::shared_ptr<WebDevice> vek);
  void release(const std::shared_ptr<WebDevice>& device);

  // The device the slot holds went: the page searches again.
  void forget_device_if_gone();
  void call_page(std::string_view script);
  CallPage page_caller();
  bool granted(int id) const;
  std::string name_of(const BrowserPort& port) const;
  std::vector<BrowserPort> candidates() const;
  std::optional<std::string> port_problem(const Discovery& found) const;

  BrowserPlatform& platform_;
  WebHostSetup setup_;
  Timers timers_;
  std::vector<BrowserPort> granted_;
  std::optional<bool> choice_offered_;
  // The device the page talks to (the slot), and every port open now, by id.
  std::shared_ptr<WebDevice> device_;
  std::map<int, std::shared_ptr<WebDevice>> open_;
  std::map<int, std::function<void(bool)>> opening_;
  DiscoveryMemory memory_;
  std::shared_ptr<Round> round_;
  std::string port_problem_shown_;
  std::deque<std::string> commands_;
  bool command_running_ = false;
  bool stopped_ = false;
};

}  // namespace vek
