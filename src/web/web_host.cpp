#include "web/web_host.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "base/diagnostics.hpp"
#include "commands/outcome_calls.hpp"
#include "commands/page_calls.hpp"
#include "device/conversations.hpp"
#include "device/discovery_timing.hpp"
#include "device/port_problem.hpp"
#include "device/usb_identities.hpp"
#include "link/link_error.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

bool has_vek_identity(const BrowserPort& port) {
  return port.vendor_id && port.product_id &&
         std::any_of(std::begin(kVekUsbIdentities), std::end(kVekUsbIdentities), [&port](const UsbIdentity& identity) {
           return *port.vendor_id == identity.vendor_id && *port.product_id == identity.product_id;
         });
}

std::string identity_text(const BrowserPort& port) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", port.vendor_id.value_or(0), port.product_id.value_or(0));
  return text;
}

// What discovery remembers a port by: its name, and the port object the browser gave it
// (unplugged and plugged in again, it is another).
CandidatePort candidate_of(const BrowserPort& port, const std::string& name) {
  return {name, "browser port " + std::to_string(port.id)};
}

}  // namespace

// One round of discovery: the candidates asked, what each came to, the VEK kept.
struct WebHost::Round {
  Discovery found;
  std::vector<CandidatePort> considered;
  std::vector<int> asked;  // port ids, in the order asked
  std::size_t answered = 0;
  // The first refusal in the order asked is the one the user is told of.
  std::size_t refused_at = SIZE_MAX;
  // While a device held on entry is asked whether it still is the VEK, no other is.
  bool checking_held = false;
  Done done;
};

WebHost::WebHost(BrowserPlatform& platform, WebHostSetup setup) : platform_(platform), setup_(setup) {}

WebHost::~WebHost() {
  // A request under way holds its device through its continuation: ended here, so that
  // nothing outlives the host but what its timers drop unrun.
  stop();
  if (device_) device_->close();
}

// --- events ---

void WebHost::settle() {
  timers_.run_due(platform_.now());
  if (const auto next = timers_.next()) platform_.wake_at(*next);
}

void WebHost::wake() { settle(); }

void WebHost::command(std::string_view text) {
  if (stopped_) return;
  // The chooser opens only in the click that asked for it: the browser lets a page open
  // it only while a person's action is under way.
  if (split_command(text).word == word_text(CommandWord::choose_port)) {
    platform_.choose_port();
    return;
  }
  commands_.emplace_back(text);
  if (!command_running_) run_next_command();
  settle();
}

void WebHost::ports_granted(std::vector<BrowserPort> ports) {
  granted_ = std::move(ports);
  // A port that is not granted any more has been unplugged: its device, if open, is lost.
  for (auto& [id, device] : open_) {
    if (!granted(id)) device->lost();
  }
  const bool offer = setup_.has_serial && candidates().empty();
  if (choice_offered_ != offer) {
    choice_offered_ = offer;
    call_page(page::offer_port_choice(offer));
  }
  if (round_ && !round_->found.port && !round_->checking_held) ask_due(*round_);
  if (!command_running_) forget_device_if_gone();
  settle();
}

void WebHost::port_opened(int id, bool opened) {
  const auto waiting = opening_.find(id);
  if (waiting == opening_.end()) {
    // Nobody waits for it any more (the page closed): let it go again.
    if (opened) platform_.close_port(id);
    return;
  }
  auto then = std::move(waiting->second);
  opening_.erase(waiting);
  then(opened);
  settle();
}

void WebHost::received(int id, std::span<const std::uint8_t> bytes) {
  if (const auto device = open_.find(id); device != open_.end()) device->second->received(bytes, platform_.now());
  settle();
}

void WebHost::port_lost(int id) {
  if (const auto device = open_.find(id); device != open_.end()) device->second->lost();
  if (!command_running_) forget_device_if_gone();
  settle();
}

// --- commands ---

void WebHost::run_next_command() {
  if (stopped_ || commands_.empty()) {
    command_running_ = false;
    return;
  }
  command_running_ = true;
  const std::string text = std::move(commands_.front());
  commands_.pop_front();
  const auto command = read_command(text);
  if (!command) {
    stop();
    platform_.stop(command.error().message());
    return;
  }
  const Done next = [this] {
    // A request that found the link closed has seen the device go: the page is told now.
    forget_device_if_gone();
    // After the event that ended this one, so that the next command starts afresh.
    timers_.at(platform_.now(), [this] { run_next_command(); });
  };
  if (!*command) return next();
  run((*command)->word, (*command)->argument, next);
}

void WebHost::run(CommandWord word, std::string_view argument, Done done) {
  switch (word) {
    case CommandWord::discover:
      return discover(std::move(done));
    case CommandWord::connect:
      return connect(std::string(argument), std::move(done));
    case CommandWord::readsettings:
      return read_settings(std::move(done));
    case CommandWord::writesettings:
      return write_settings(argument, std::move(done));
    case CommandWord::close:
      close_page();
      return;
    // The browser edition offers neither the motion test nor the firmware update (their
    // buttons stay hidden), nor is there a chooser to open once the click has passed.
    case CommandWord::test_accel:
    case CommandWord::test_accel_stop:
    case CommandWord::firmware_start_update:
    case CommandWord::firmware_next:
    case CommandWord::firmware_end:
    case CommandWord::save_readings:
    case CommandWord::choose_port:
      return done();
  }
}

void WebHost::discover(Done done) {
  if (!setup_.has_serial) {
    // No port can ever come: said once, and the page asks again as it does.
    Discovery none;
    tell_discovery(none, false, sentence(Sentence::web_no_serial), port_problem_shown_, page_caller());
    return done();
  }
  auto round = std::make_shared<Round>();
  round->done = std::move(done);
  round_ = round;
  const std::vector<BrowserPort> listed = candidates();
  round->found.identity_listed = !listed.empty();
  std::vector<CandidatePort> known;
  for (const BrowserPort& port : listed) known.push_back(candidate_of(port, name_of(port)));
  memory_.forget_all_but(known);
  if (device_ && !device_->gone()) {
    // A device held on entry answers for the first candidate, after the pause; should it
    // not identify itself any more, it is let go and the others are asked.
    round->checking_held = true;
    timers_.at(platform_.now() + kPauseBeforeOpen, [this, round, held = device_] {
      identify(*held, [this, round, held](Result<std::string> identified) {
        round->checking_held = false;
        if (identified && !held->gone()) {
          round->found.port = held->name();
        } else {
          release(held);
          if (device_ == held) device_.reset();
          ask_due(*round);
        }
        answered(round);
      });
    });
    return;
  }
  ask_due(*round);
  answered(round);
}

void WebHost::ask_due(Round& round) {
  const auto now = platform_.now();
  const auto self = round_;
  for (const BrowserPort& port : candidates()) {
    const CandidatePort candidate = candidate_of(port, name_of(port));
    if (std::find(round.considered.begin(), round.considered.end(), candidate) != round.considered.end() ||
        !memory_.due(candidate, now)) {
      continue;
    }
    if (open_.contains(port.id) || opening_.contains(port.id)) continue;  // still being let go
    round.considered.push_back(candidate);
    round.asked.push_back(port.id);
    timers_.at(now + kPauseBeforeOpen, [this, self, port, candidate] { ask(self, port, candidate); });
  }
}

void WebHost::ask(const std::shared_ptr<Round>& round, const BrowserPort& port, const CandidatePort& candidate) {
  const std::size_t index =
      static_cast<std::size_t>(std::find(round->asked.begin(), round->asked.end(), port.id) - round->asked.begin());
  // Kept another, ended, or unplugged during its pause: nothing to ask.
  if (round->found.port || stopped_ || !granted(port.id)) {
    ++round->answered;
    return answered(round);
  }
  open_and_identify(
      port, candidate.name, [this, round] { return !round->found.port && !stopped_; },
      [this, round, index, candidate](std::shared_ptr<WebDevice> vek, bool opened, bool heard) {
        ++round->answered;
        if (!opened) {
          if (index < round->refused_at) {
            round->refused_at = index;
            round->found.refused = RefusedPort{candidate.name, Error(std::errc::io_error)};
          }
        } else if (vek && !round->found.port) {
          memory_.answered(candidate, Answered::vek, platform_.now());
          round->found.port = candidate.name;
          keep(std::move(vek));
          // Every other candidate is given up, its port closed.
          std::vector<std::shared_ptr<WebDevice>> others;
          for (const auto& [id, device] : open_) {
            if (device != device_) others.push_back(device);
          }
          for (const auto& other : others) release(other);
        } else if (vek) {
          release(vek);  // another VEK answered in the same round: one is enough
        } else if (!round->found.port) {
          memory_.answered(candidate, heard ? Answered::otherwise : Answered::nothing, platform_.now());
        }
        answered(round);
      });
}

void WebHost::answered(const std::shared_ptr<Round>& round) {
  if (round->checking_held || round->answered < round->asked.size() || !round->done) return;
  if (round_ == round) round_.reset();
  for (const BrowserPort& port : candidates()) {
    const CandidatePort candidate = candidate_of(port, name_of(port));
    if (memory_.not_a_vek(candidate)) round->found.not_a_vek.push_back(candidate.name);
  }
  tell_discovery(round->found, false, port_problem(round->found), port_problem_shown_, page_caller());
  auto done = std::move(round->done);
  round->done = nullptr;
  done();
}

void WebHost::connect(const std::string& name, Done done) {
  say_connecting(name);
  const auto connected = [this, name, done] {
    call_page(page::connected(name));
    done();
  };
  if (device_) return connected();
  // Asked as discovery asks a candidate: the identification first, and kept only as a VEK.
  const auto port =
      std::find_if(granted_.begin(), granted_.end(), [&](const BrowserPort& p) { return name_of(p) == name; });
  if (port == granted_.end() || open_.contains(port->id)) return connected();
  const auto wanted = [this] { return !stopped_; };
  open_and_identify(*port, name, wanted, [this, connected](std::shared_ptr<WebDevice> vek, bool, bool) {
    if (vek && !device_) {
      keep(std::move(vek));
    } else if (vek) {
      release(vek);
    }
    connected();
  });
}

void WebHost::read_settings(Done done) {
  read_settings_command(device_.get(), page_caller(), [device = device_, done](std::monostate) { done(); });
}

void WebHost::write_settings(std::string_view json, Done done) {
  write_settings_command(device_.get(), json, page_caller(),
                         [device = device_, done](std::monostate) { done(); });
}

void WebHost::close_page() {
  stop();
  platform_.close_page();
}

void WebHost::stop() {
  stopped_ = true;
  for (auto& [id, device] : open_) device->close();
}

// --- ports ---

void WebHost::open(int id, std::function<void(bool opened)> then) {
  opening_.emplace(id, std::move(then));
  platform_.open_port(id);
}

void WebHost::open_and_identify(const BrowserPort& port, const std::string& name, std::function<bool()> wanted,
                                std::function<void(std::shared_ptr<WebDevice>, bool, bool)> then) {
  if (!wanted()) return then(nullptr, false, false);
  log_line("Connect...");
  open(port.id, [this, port, name, wanted = std::move(wanted), then = std::move(then)](bool opened) {
    if (!opened) return then(nullptr, false, false);
    if (!wanted()) {
      // Given up while it opened (another candidate was kept).
      platform_.close_port(port.id);
      return then(nullptr, true, false);
    }
    auto device = std::make_shared<WebDevice>(port.id, name, platform_, timers_);
    open_.emplace(port.id, device);
    identify(*device, [this, device, then](Result<std::string> identified) {
      if (identified && !device->gone()) return then(device, true, true);
      const bool heard = device->heard_anything();
      release(device);
      then(nullptr, true, heard);
    });
  });
}

void WebHost::keep(std::shared_ptr<WebDevice> vek) {
  device_ = std::move(vek);
  stop_motion_left_running(*device_);
}

void WebHost::release(const std::shared_ptr<WebDevice>& device) {
  device->close();
  if (const auto open = open_.find(device->port_id()); open != open_.end() && open->second == device) {
    open_.erase(open);
  }
}

void WebHost::forget_device_if_gone() {
  if (!device_ || !device_->gone()) return;
  log_line("Device on " + device_->name() + " is gone");
  open_.erase(device_->port_id());
  device_.reset();
  call_page(page::device_gone());
}

void WebHost::call_page(std::string_view script) { platform_.call_page(script); }

CallPage WebHost::page_caller() {
  return [this](std::string_view script) { call_page(script); };
}

bool WebHost::granted(int id) const {
  return std::any_of(granted_.begin(), granted_.end(), [id](const BrowserPort& port) { return port.id == id; });
}

std::vector<BrowserPort> WebHost::candidates() const {
  std::vector<BrowserPort> found;
  std::copy_if(granted_.begin(), granted_.end(), std::back_inserter(found), has_vek_identity);
  return found;
}

std::string WebHost::name_of(const BrowserPort& port) const {
  const std::string identity = identity_text(port);
  std::size_t same = 0;
  std::size_t number = 0;
  for (const BrowserPort& other : granted_) {
    if (identity_text(other) != identity) continue;
    ++same;
    if (other.id == port.id) number = same;
  }
  if (same <= 1) return sentence(Sentence::web_port_name, {{"identity", identity}});
  return sentence(Sentence::web_port_name_numbered, {{"identity", identity}, {"number", std::to_string(number)}});
}

std::optional<std::string> WebHost::port_problem(const Discovery& found) const {
  // Web Serial tells a failed open by no reason: the causes a person can act on.
  const RefusalSentence refusal = [this](const RefusedPort& refused, bool) {
    return std::optional<std::string>(sentence(
        setup_.on_linux ? Sentence::web_port_cannot_open_linux : Sentence::web_port_cannot_open,
        {{"port", refused.name}}));
  };
  return port_problem_sentence(found, refusal, {});
}

}  // namespace vek
