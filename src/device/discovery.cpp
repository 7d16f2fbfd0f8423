#include "device/discovery.hpp"

#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/stoppable_pause.hpp"
#include "link/channel.hpp"
#include "link/link_error.hpp"

namespace vek {

bool has_device_usb_identity(const PortInfo& port) {
  return port.usb_attached && port.vendor_id == USB_VENDOR_ID && port.product_id == USB_PRODUCT_ID;
}

bool is_device_port_name(std::string_view name) {
  return name.starts_with("COM") || name.find("/cu.") != std::string_view::npos ||
         name.starts_with("/dev/ttyUSB") || name.starts_with("/dev/ttyACM");
}

namespace {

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

// What one candidate came to.
struct CandidateAnswer {
  std::size_t index = 0;
  Result<void> opened;  // why it could not be opened, where it could not
  DeviceSlot vek;       // its Device, when it identified itself as a VEK
};

// One candidate, on a thread of its own: the pause, the open, the identification. Once
// `give_up` is requested (another candidate was kept, or the program ends) it gives up
// wherever it is.
CandidateAnswer ask_candidate(std::size_t index, const std::string& name, WorkerOptions options,
                              std::stop_token give_up, std::stop_token program_ends) {
  CandidateAnswer answer{index, {}, {}};
  if (!pause_unless_stopped(kPauseBeforeOpen, give_up)) return answer;
  DeviceSlot candidate;
  answer.opened = Device::connect(candidate, name, options, give_up);
  if (!candidate) return answer;
  if (candidate->identify()) {
    answer.vek = std::move(candidate);
  } else {
    release_rejected(candidate, std::move(program_ends));
  }
  return answer;
}

// Every candidate is asked at the same time, each on a thread of its own, so that silent
// ones cost one identification wait in all rather than one each. The first to identify
// itself is kept the moment it answers, and the others are given up.
void ask_all_at_once(const std::vector<std::string>& candidates, DeviceSlot& slot, Discovery& found,
                     std::stop_token stop, WorkerOptions options) {
  auto channel = make_channel<CandidateAnswer>();
  Receiver<CandidateAnswer> answers = std::move(channel.second);
  std::vector<std::stop_source> give_up(candidates.size());
  const std::stop_callback program_ends(stop, [&give_up] {
    for (std::stop_source& source : give_up) source.request_stop();
  });
  std::vector<std::jthread> askers;
  {
    // Each asker holds a sender of its own: once all have answered, the channel closes.
    const Sender<CandidateAnswer> answer_sender = std::move(channel.first);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      auto ask = [i, name = candidates[i], options, token = give_up[i].get_token(), stop,
                  sender = answer_sender]() mutable {
        [[maybe_unused]] auto undelivered = sender.send(ask_candidate(i, name, options, token, stop));
      };
      try {
        askers.emplace_back(ask);
      } catch (const std::system_error&) {
        // No thread to be had: this candidate is asked here, in turn.
        ask();
      }
    }
  }

  std::size_t refused_index = candidates.size();
  for (;;) {
    auto received = answers.recv();
    auto* answer = std::get_if<CandidateAnswer>(&received);
    if (answer == nullptr) break;
    // The first refusal in the listing's order is the one the user is told of.
    if (!answer->opened && answer->opened.error() != LinkError::stopped && answer->index < refused_index) {
      refused_index = answer->index;
      found.refused = RefusedPort{candidates[answer->index], answer->opened.error()};
    }
    if (!answer->vek) continue;
    if (found.port) {
      // Another VEK answered in the same round: the one kept is enough.
      release_rejected(answer->vek, stop);
      continue;
    }
    found.port = candidates[answer->index];
    slot = std::move(answer->vek);
    slot->end_waits_on(stop);
    for (std::stop_source& source : give_up) source.request_stop();
  }
}

}  // namespace

Discovery find_device_port(DeviceSlot& slot, const PortLister& list_ports, std::stop_token stop,
                           WorkerOptions options) {
  Discovery found;
  const std::vector<PortInfo> ports = list_ports ? list_ports() : std::vector<PortInfo>{};
  std::vector<std::string> candidates;
  for (const PortInfo& port : ports) {
    if (!has_device_usb_identity(port)) continue;
    found.identity_listed = true;
    log_line("USB serial device on " + port.name);
    if (is_device_port_name(port.name)) candidates.push_back(port.name);
  }
  if (candidates.empty()) return found;

  if (slot) {
    // A device held on entry answers for the first candidate, whose connect would open
    // nothing; should it not identify itself any more, it is let go and the others are
    // opened.
    if (!pause_unless_stopped(kPauseBeforeOpen, stop)) return found;
    if (slot->identify()) {
      found.port = candidates.front();
      return found;
    }
    if (stop.stop_requested()) return found;
    // It may be on one of the ports opened next.
    release_rejected(slot, stop);
    candidates.erase(candidates.begin());
  }
  ask_all_at_once(candidates, slot, found, stop, options);
  return found;
}

}  // namespace vek
