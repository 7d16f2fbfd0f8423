#include "device/discovery.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/stoppable_pause.hpp"
#include "device/port_advice.hpp"
#include "link/channel.hpp"
#include "link/link_error.hpp"
#include "ports/port_users.hpp"

namespace vek {

bool has_device_usb_identity(const PortInfo& port) {
  return port.usb_attached && std::ranges::any_of(kVekUsbIdentities, [&port](const UsbIdentity& identity) {
           return port.vendor_id == identity.vendor_id && port.product_id == identity.product_id;
         });
}

std::string vek_usb_identities_text() {
  std::string text;
  for (const UsbIdentity& identity : kVekUsbIdentities) {
    char written[16];
    std::snprintf(written, sizeof written, "%s%04X:%04X", text.empty() ? "" : ", ", identity.vendor_id,
                  identity.product_id);
    text += written;
  }
  return text;
}

bool is_device_port_name(std::string_view name) {
  return name.starts_with("COM") || name.find("/cu.") != std::string_view::npos ||
         name.starts_with("/dev/ttyUSB") || name.starts_with("/dev/ttyACM");
}

namespace {

using Clock = std::chrono::steady_clock;

// A Device that is no VEK, or that discovery has given up on, is stopped: its worker
// takes the stop within its next pass (it wakes for it) and closes the port first, so that
// the next search may open this very port. What it still hands on meanwhile (an answer on
// its way) is taken here rather than left to a receiver that is gone; only the program's
// end cuts that short.
void release_rejected(DeviceSlot& candidate, std::stop_token program_ends) {
  candidate->send_request(Message::request(ID_STOP_WORKER));
  [[maybe_unused]] const bool closed = candidate->wait_link_closed(kPauseAfterStop, std::move(program_ends));
  candidate.reset();
}

enum class Outcome {
  answered,    // a VEK, or a board that answered otherwise or not at all (`answered` says)
  held,        // another program has it open: not opened
  not_opened,  // the open failed (`opened` says why)
  given_up,    // the round ended, or the program, before it was asked
};

// What one candidate came to.
struct CandidateAnswer {
  std::size_t index = 0;
  Outcome outcome = Outcome::given_up;
  Answered answered = Answered::nothing;
  Result<void> opened;          // why it was not opened, where it was not
  std::optional<PortUser> user;  // who holds it, when held
  DeviceSlot vek;               // its Device, when it identified itself as a VEK
};

// One port asked: unless another program has it (looked at last thing before the open, with
// nothing set up or said between), opened and asked to identify itself; kept only as a
// VEK, told to stop a motion test left running, and otherwise stopped and released, its
// port closed before anything is said of it. Once `give_up` is requested (another
// candidate was kept, or the program ends) it gives up wherever it is.
CandidateAnswer ask_port(const std::string& name, PortUserLook& user_look, WorkerOptions options,
                         std::stop_token give_up, std::stop_token program_ends) {
  CandidateAnswer answer;
  DeviceSlot candidate;
  answer.opened = Device::connect(candidate, name, options, give_up, [&] {
    answer.user = user_look.now();
    return answer.user.has_value();
  });
  if (answer.user) {
    answer.outcome = Outcome::held;
    report_refused_port(RefusedPort{name, answer.opened.error(), true, answer.user->program});
    return answer;
  }
  if (!candidate) {
    // This program's own port, still being closed, is nobody's refusal: asked next round.
    if (answer.opened.error() != LinkError::stopped && answer.opened.error() != LinkError::port_closing) {
      answer.outcome = Outcome::not_opened;
    }
    return answer;
  }
  const auto identified = candidate->identify();
  if (identified) {
    candidate->stop_motion_left_running();
    answer.outcome = Outcome::answered;
    answer.answered = Answered::vek;
    answer.vek = std::move(candidate);
    return answer;
  }
  if (identified.error() != LinkError::stopped) {
    answer.outcome = Outcome::answered;
    answer.answered = candidate->heard_anything() ? Answered::otherwise : Answered::nothing;
  }
  release_rejected(candidate, std::move(program_ends));
  return answer;
}

// One candidate, on a thread of its own: the rest of the pause, then the port asked.
CandidateAnswer ask_candidate(std::size_t index, const std::string& name, Clock::time_point pause_ends,
                              PortUserLook& user_look, WorkerOptions options, std::stop_token give_up,
                              std::stop_token program_ends) {
  CandidateAnswer answer;
  if (pause_unless_stopped(pause_ends - Clock::now(), give_up)) {
    answer = ask_port(name, user_look, options, give_up, std::move(program_ends));
  }
  answer.index = index;
  return answer;
}

CandidatePort candidate_of(const PortInfo& port) { return {port.name, port.usb_plugging}; }

// Whether the character device may be a terminal: the kernel's class of it says so, where
// it names one (a pseudo-terminal's has none), so that /dev/null or a sound card is never
// opened as a port.
bool may_be_a_terminal(dev_t device) {
  std::error_code error;
  const auto subsystem = std::filesystem::read_symlink(
      "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem", error);
  return error || subsystem.filename() == "tty";
}

// The port the user named, whatever its USB identity or name, known by its plugging-in
// where the listing has it; none, with why, when the name leads to no port.
std::vector<CandidatePort> named_candidate(const std::vector<PortInfo>& ports, const std::string& name,
                                           Discovery& found) {
  found.named = true;
  struct stat node {};
  if (::stat(name.c_str(), &node) != 0) {
    found.refused = RefusedPort{name, system_error(errno)};
    return {};
  }
  if (!S_ISCHR(node.st_mode) || !may_be_a_terminal(node.st_rdev)) {
    found.refused = RefusedPort{name, system_error(ENOTTY)};
    return {};
  }
  const std::vector<PortInfo> listed = ports_named(ports, name);
  return {CandidatePort{name, listed.empty() ? std::string() : listed.front().usb_plugging}};
}

// The ports to ask, in the listing's order: those with the VEK's USB identity and a
// bridge's name. Each port with the identity is said on standard output.
std::vector<CandidatePort> candidates_in(const std::vector<PortInfo>& ports, Discovery& found) {
  std::vector<CandidatePort> candidates;
  for (const PortInfo& port : ports) {
    if (!has_device_usb_identity(port)) continue;
    found.identity_listed = true;
    log_line("USB serial device on " + port.name);
    if (is_device_port_name(port.name)) candidates.push_back(candidate_of(port));
  }
  return candidates;
}

// One round's asking: every due candidate at once, each on a thread of its own, so that
// silent ones cost one identification wait in all rather than one each, and a port that
// appears while the round waits joins it. The first to identify itself is kept the moment
// it answers, and the others are given up.
class Round {
 public:
  Round(DeviceSlot& slot, DiscoveryMemory& memory, Discovery& found, std::stop_token stop, WorkerOptions options)
      : slot_(slot),
        memory_(memory),
        found_(found),
        stop_(std::move(stop)),
        options_(options),
        program_ends_(stop_, [this] { give_up_.request_stop(); }) {}

  ~Round() {
    // Whatever is still asked is given up; the askers end quickly, and each joins here.
    give_up_.request_stop();
  }

  // Asks each candidate that is due and was not asked yet in this round. Whether another
  // program has them is looked at for all of them at once, during their pause.
  void ask_due(const std::vector<CandidatePort>& candidates) {
    if (found_.port || give_up_.stop_requested()) return;
    const auto now = Clock::now();
    const auto pause_ends = now + kPauseBeforeOpen;
    std::vector<std::string> due;
    for (const CandidatePort& candidate : candidates) {
      if (considered_.contains(candidate) || !memory_.due(candidate, now)) continue;
      considered_.insert(candidate);
      asked_.push_back(candidate);
      due.push_back(candidate.name);
    }
    for (PortUserLook& look : PortUserLook::at(due)) {
      user_looks_.push_back(std::make_unique<PortUserLook>(std::move(look)));
    }
    for (std::size_t index = asked_.size() - due.size(); index < asked_.size(); ++index) ask(index, pause_ends);
  }

  // Takes the answers as they come until every candidate asked has answered, asking the
  // candidates of `list_again` that are new as it goes.
  void take_answers(const std::function<std::vector<CandidatePort>()>& list_again) {
    while (answered_ < asked_.size()) {
      auto received = answers_.recv_until(Clock::now() + kNewPortsLookedForEvery);
      if (auto* answer = std::get_if<CandidateAnswer>(&received)) {
        ++answered_;
        take(std::move(*answer));
      } else if (!found_.port && !give_up_.stop_requested()) {
        ask_due(list_again());
      }
    }
  }

 private:
  void ask(std::size_t index, Clock::time_point pause_ends) {
    auto asking = [index, name = asked_[index].name, pause_ends, look = user_looks_[index].get(), options = options_,
                   token = give_up_.get_token(), stop = stop_, sender = answer_sender_]() mutable {
      [[maybe_unused]] auto undelivered =
          sender.send(ask_candidate(index, name, pause_ends, *look, options, token, stop));
    };
    try {
      askers_.emplace_back(asking);
    } catch (const std::system_error&) {
      // No thread to be had: this candidate is asked here, in turn.
      asking();
    }
  }

  void take(CandidateAnswer answer) {
    const CandidatePort& candidate = asked_[answer.index];
    switch (answer.outcome) {
      case Outcome::answered:
        memory_.answered(candidate, answer.answered, Clock::now());
        if (answer.vek) keep(candidate, std::move(answer.vek));
        return;
      case Outcome::held:
      case Outcome::not_opened:
        // The first refusal in the order asked is the one the user is told of.
        if (answer.index < refused_index_) {
          refused_index_ = answer.index;
          found_.refused = RefusedPort{candidate.name, answer.opened.error(), answer.user.has_value(),
                                       answer.user ? answer.user->program : ""};
        }
        return;
      case Outcome::given_up:
        return;
    }
  }

  void keep(const CandidatePort& candidate, DeviceSlot vek) {
    if (found_.port) {
      // Another VEK answered in the same round: the one kept is enough.
      release_rejected(vek, stop_);
      return;
    }
    found_.port = candidate.name;
    slot_ = std::move(vek);
    slot_->end_waits_on(stop_);
    give_up_.request_stop();
  }

  DeviceSlot& slot_;
  DiscoveryMemory& memory_;
  Discovery& found_;
  std::stop_token stop_;
  WorkerOptions options_;
  std::stop_source give_up_;
  std::stop_callback<std::function<void()>> program_ends_;
  std::set<CandidatePort> considered_;
  std::vector<CandidatePort> asked_;  // by the index each answer carries
  std::vector<std::unique_ptr<PortUserLook>> user_looks_;  // by the same index, each its asker's
  std::size_t answered_ = 0;
  std::size_t refused_index_ = SIZE_MAX;
  std::pair<Sender<CandidateAnswer>, Receiver<CandidateAnswer>> channel_ = make_channel<CandidateAnswer>();
  Sender<CandidateAnswer>& answer_sender_ = channel_.first;
  Receiver<CandidateAnswer>& answers_ = channel_.second;
  std::vector<std::jthread> askers_;  // last: they are joined first, once given up
};

}  // namespace

Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports, DiscoveryMemory& memory,
                           std::stop_token stop, WorkerOptions options, const std::optional<std::string>& named_port) {
  Discovery found;
  const auto listed = [&list_ports] { return list_ports ? list_ports() : std::vector<PortInfo>{}; };
  const std::vector<PortInfo> ports = listed();
  std::vector<CandidatePort> candidates =
      named_port ? named_candidate(ports, *named_port, found) : candidates_in(ports, found);
  memory.forget_all_but(candidates);
  const auto not_a_vek = [&] {
    for (const CandidatePort& candidate : candidates) {
      if (memory.not_a_vek(candidate)) found.not_a_vek.push_back(candidate.name);
    }
  };
  if (candidates.empty()) return found;

  if (slot) {
    // A device held on entry answers for the first candidate, whose connect would open
    // nothing; should it not identify itself any more, it is let go and the others are
    // opened.
    if (!pause_unless_stopped(kPauseBeforeOpen, stop)) return found;
    if (slot->identify()) {
      found.port = candidates.front().name;
      return found;
    }
    if (stop.stop_requested()) return found;
    // It may be on one of the ports opened next.
    release_rejected(slot, stop);
    candidates.erase(candidates.begin());
  }
  {
    Round round(slot, memory, found, stop, options);
    round.ask_due(candidates);
    // Ports that appear while the round waits are new: their lines are said as they come.
    std::set<std::string> seen;
    for (const PortInfo& port : ports) seen.insert(port.name);
    round.take_answers([&] {
      // The one port the user named is the only one there is.
      if (named_port) return std::vector<CandidatePort>{};
      std::vector<PortInfo> appeared;
      for (const PortInfo& port : listed()) {
        if (seen.insert(port.name).second) appeared.push_back(port);
      }
      std::vector<CandidatePort> more = candidates_in(appeared, found);
      candidates.insert(candidates.end(), more.begin(), more.end());
      return more;
    });
  }
  not_a_vek();
  return found;
}

bool connect_vek(DeviceSlot& slot, const std::string& port_name, std::stop_token stop) {
  if (slot) return true;
  std::vector<PortUserLook> looks = PortUserLook::at({port_name});
  CandidateAnswer answer = ask_port(port_name, looks.front(), {}, stop, stop);
  if (!answer.vek) return false;
  slot = std::move(answer.vek);
  slot->end_waits_on(std::move(stop));
  return true;
}

}  // namespace vek
