#pragma once
// What discovery remembers between its rounds of each board on the bridge's USB identity:
// what it answered when it was asked, so that it is asked no more often than the answer
// can change. The bridge's identity is the stock one of a very common chip, which
// development boards, printers, GPS receivers and radios share with the VEK, and every
// open of their port raises its DTR and RTS lines (resetting many a board) and holds it
// for the identification's second.
//
// A board is known by its port and its plugging-in (PortInfo::usb_plugging), which the
// kernel numbers anew when it is unplugged and plugged in again; what it answered is
// forgotten when its port goes. The answers:
// - A VEK: asked whenever discovery asks.
// - Something else (bytes came, but no identification): on a second open that ends the
//   same way, never opened again until it is plugged in anew. One such open alone may
//   have met a VEK's boot message.
// - Nothing at all: asked again after growing pauses (kUnansweredPauses), so that a VEK
//   switched on while its bridge is plugged in is still found within seconds.
// A port that could not be opened, or that another program holds, is not an answer: it is
// looked at again every round.
#include <chrono>
#include <tuple>
#include <map>
#include <string>
#include <vector>

namespace vek {

// After the first, second, third and every later ask in a row that found no VEK, the
// pause before the next: at most three seconds, plus the page's half second between
// rounds, the quarter second before the open and the identification's second, so that a
// VEK switched on is read within about five.
inline constexpr std::chrono::milliseconds kUnansweredPauses[] = {
    std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
    std::chrono::milliseconds(3000)};
// Opens that heard something else before a board counts as no VEK.
inline constexpr int kOpensAnsweredOtherwise = 2;

struct CandidatePort {
  std::string name;
  std::string usb_plugging;  // empty where the system does not say: the name alone
  // Written out: the browser's standard library cannot default a comparison of strings.
  bool operator==(const CandidatePort& other) const {
    return name == other.name && usb_plugging == other.usb_plugging;
  }
  bool operator<(const CandidatePort& other) const {
    return std::tie(name, usb_plugging) < std::tie(other.name, other.usb_plugging);
  }
};

enum class Answered {
  vek,        // identified itself as a VEK
  otherwise,  // said something, but nothing a VEK would
  nothing,    // said nothing at all
};

class DiscoveryMemory {
 public:
  using Clock = std::chrono::steady_clock;

  // Forgets the boards that are not listed any more.
  void forget_all_but(const std::vector<CandidatePort>& listed);
  // Whether the board is to be asked now.
  bool due(const CandidatePort& port, Clock::time_point now) const;
  // What asking it came to, at `now`.
  void answered(const CandidatePort& port, Answered answer, Clock::time_point now);
  // Whether it answered as no VEK does, often enough to be left alone until plugged in anew.
  bool not_a_vek(const CandidatePort& port) const;

 private:
  struct Record {
    int asked_in_vain = 0;      // asks in a row that found no VEK
    int answered_otherwise = 0;  // opens that heard something else, since the last VEK
    Clock::time_point next_ask{};
  };
  std::map<CandidatePort, Record> records_;
};

}  // namespace vek
