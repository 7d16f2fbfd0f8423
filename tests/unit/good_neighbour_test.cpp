// The other boards on the VEK's USB bridge, as the search meets them: the bridge's identity
// is the stock one of a common chip, and every open of a port raises its DTR and RTS lines
// (resetting many a board), so a port is opened only as often as its answer can change. The
// search runs as the page drives it: "discover", and again half a second after each answer.
// Opens are counted by the kernel's own notices on each port.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <chrono>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "device/discovery.hpp"
#include "page/page_timings.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/open_counter.hpp"
#include "support/output_capture.hpp"
#include "support/pace.hpp"
#include "support/port_alias.hpp"
#include "support/port_holder.hpp"
#include "support/recording_page_link.hpp"
#include "support/temporary_working_directory.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// A board on the VEK's bridge: a simulated device behind a name discovery accepts, and the
// opens of its port counted.
struct Board {
  Board(const std::string& tag, sim::SimConfig config)
      : sim(std::move(config)), alias(sim.port_path(), tag), opens(sim.port_path()) {}

  const std::string& name() const { return alias.name(); }

  sim::SimulatedVek sim;
  test::PortAlias alias;
  test::OpenCounter opens;
  int plugging = 1;  // counts its pluggings-in: the kernel numbers each anew
};

// The window searching, as the page drives it, over boards the test plugs in and out.
class Search {
 public:
  Search() {
    state.list_ports = [this] {
      std::lock_guard lock(mutex_);
      std::vector<PortInfo> ports;
      for (const Board* board : plugged_) {
        ports.push_back({.name = board->name(),
                         .usb_attached = true,
                         .vendor_id = USB_VENDOR_ID,
                         .product_id = USB_PRODUCT_ID,
                         .usb_plugging = "usb1/1-" + board->name() + " 1:" + std::to_string(board->plugging)});
      }
      return ports;
    };
  }

  // From any thread.
  void plug_in(Board& board) {
    std::lock_guard lock(mutex_);
    plugged_.push_back(&board);
  }
  void replug(Board& board) {
    std::lock_guard lock(mutex_);
    ++board.plugging;
  }

  // Searches until a VEK is found or `limit` has passed; true when found.
  bool search(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      handle_command(window, state, "discover");
      if (state.device) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(page_timing::search_again_ms));
    }
    return false;
  }

  // What the page was told about the ports, each change once.
  Strings port_problems() const {
    Strings problems;
    for (const std::string& script : window.scripts) {
      if (script.starts_with("vek.port_problem(")) problems.push_back(script);
    }
    return problems;
  }

  AppState state;
  test::RecordingPageLink window;
  const test::StopWorkerAtEnd stop{state.device};

 private:
  std::mutex mutex_;
  std::vector<Board*> plugged_;
  test::DiscardedOutput quiet_{DiagnosticStream::output};
  test::DiscardedOutput quiet_errors_{DiagnosticStream::error};
};

// A terminal program holds the VEK's port without a lock, as most programs do, at its own
// speed: the search neither opens nor sets nor writes it, and names the program; once the
// program lets go, the VEK is found.
TEST(GoodNeighbour, APortAnotherProgramHoldsIsNotTouchedAndItsProgramIsNamed) {
  Board vek("held", {.version = "VEK 2.1.0"});
  test::PortHolder holder(vek.sim.port_path(), {.lock = false, .speed = "9600"});
  const std::size_t holders_opens = vek.opens.opens();
  Search search;
  search.plug_in(vek);

  EXPECT_FALSE(search.search(3s));
  EXPECT_EQ(vek.opens.opens(), holders_opens) << "the port was opened under its program";
  EXPECT_EQ(vek.sim.bytes_received(), 0u);
  EXPECT_EQ(holder.speed(), "9600") << "its line was set under its program";
  EXPECT_EQ(search.port_problems(),
            Strings{page::port_problem(sentence(Sentence::port_in_use_by,
                                                {{"port", vek.name()}, {"program", test::PortHolder::kProgram}}))});

  holder.release();
  EXPECT_TRUE(search.search(test::within(3s)));
  EXPECT_EQ(search.state.device->port_name(), vek.name());
}

// Half a minute of searching beside a board that answers something else and one that says
// nothing (a VEK switched off, or a gadget that waits to be spoken to). The first is asked
// twice, on two opens, and then left alone until it is plugged in anew; the second is asked
// with growing pauses, so that a VEK switched on is still read within seconds. The first
// is named in the window, once.
TEST(GoodNeighbour, BoardsThatAreNoVekAreAskedNoMoreThanItTakes) {
  Board other("other", {.version = "GPS 4.2"});
  Board silent("silent", {.silent = true});
  Search search;
  search.plug_in(other);
  search.plug_in(silent);

  EXPECT_FALSE(search.search(30s));
  EXPECT_EQ(other.opens.opens(), 2u);
  EXPECT_LE(silent.opens.opens(), 10u);
  // Each open heard the identification request alone.
  EXPECT_EQ(other.sim.bytes_received(), 2 * 3u);
  EXPECT_EQ(silent.sim.bytes_received(), 3 * silent.opens.opens());
  EXPECT_EQ(search.port_problems(),
            Strings{page::port_problem(sentence(Sentence::port_not_a_vek, 1, {{"ports", other.name()}}))});

  // Plugged in anew, the other board is a new one: asked again, twice.
  search.replug(other);
  EXPECT_FALSE(search.search(3s));
  EXPECT_EQ(other.opens.opens(), 4u);

  // The silent board, switched on as a VEK, is read within five seconds.
  silent.sim.configure([](sim::SimConfig& config) {
    config.silent = false;
    config.version = "VEK 2.1.0";
  });
  const auto switched_on = Clock::now();
  ASSERT_TRUE(search.search(test::within(10s)));
  EXPECT_LT(Clock::now() - switched_on, test::within(5s));
  EXPECT_EQ(search.state.device->port_name(), silent.name());
}

// A VEK just switched on may print a boot message before it answers: in the same open, or
// in an open of its own before the one it answers in.
TEST(GoodNeighbour, AVekThatSaysSomethingElseBeforeItsFirstAnswerIsFound) {
  const std::string boot = "\r\nVEK boot 3.1 (bootloader 1.2)\r\nWiFi: init\r\n";
  {
    SCOPED_TRACE("in the same open");
    Board vek("booting", {.version = "VEK 3.1.4", .boot_message = boot});
    Search search;
    search.plug_in(vek);
    ASSERT_TRUE(search.search(test::within(3s)));
    EXPECT_EQ(vek.opens.opens(), 1u);
  }
  {
    SCOPED_TRACE("in an open before");
    Board vek("booting", {.version = "VEK 3.1.4", .silent = true});
    Search search;
    search.plug_in(vek);
    std::jthread boots([&] {
      // While the first open waits: the boot message, then it answers from the next open on.
      ASSERT_TRUE(vek.sim.wait_for_frames(1, test::within(5s)));
      vek.sim.send_raw(std::span(reinterpret_cast<const std::uint8_t*>(boot.data()), boot.size()));
      vek.sim.configure([](sim::SimConfig& config) { config.silent = false; });
    });
    ASSERT_TRUE(search.search(test::within(5s)));
    EXPECT_EQ(vek.opens.opens(), 2u);
  }
}

// A VEK plugged in beside two silent boards is asked the moment its port appears, whether
// a round is asking the silent boards then or the search is between rounds.
TEST(GoodNeighbour, AVekPluggedInBesideSilentBoardsIsFoundWithinASecond) {
  const struct {
    const char* when;
    std::chrono::milliseconds after;
  } cases[] = {
      // The first round asks both silent boards for the identification's second.
      {"while a round asks the silent boards", 500ms},
      // By then they wait out their pauses, and rounds end at once.
      {"between rounds", 6200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Board first("silent-a", {.silent = true});
    Board second("silent-b", {.silent = true});
    Board vek("vek", {.version = "VEK 2.1.0"});
    Search search;
    search.plug_in(first);
    search.plug_in(second);
    std::atomic<Clock::time_point> plugged_at{};
    std::jthread plugs([&] {
      std::this_thread::sleep_for(c.after);
      plugged_at = Clock::now();
      search.plug_in(vek);
    });
    ASSERT_TRUE(search.search(c.after + test::within(3s)));
    EXPECT_LT(Clock::now() - plugged_at.load(), test::within(1s));
  }
}

// --port: only the port named is asked, by whatever name it is given (a link such as
// /dev/serial/by-id/...), and whatever its USB identity; the other VEK on the bridge is not
// even opened.
TEST(GoodNeighbour, OnlyThePortNamedIsAskedWhateverItsIdentity) {
  Board first("first", {.version = "VEK 1.0.0"});
  Board second("second", {.version = "VEK 2.1.0"});
  const test::PortAlias by_id(second.sim.port_path(), "by-id");
  Search search;
  search.plug_in(first);
  // The named VEK sits behind a bridge of another make: the listing shows it so.
  search.state.list_ports = [all = search.state.list_ports, &second] {
    std::vector<PortInfo> ports = all();
    ports.push_back({.name = second.name(), .usb_attached = true, .vendor_id = 0x0403, .product_id = 0x6001});
    return ports;
  };
  search.state.named_port = by_id.name();
  ASSERT_TRUE(search.search(test::within(3s)));
  EXPECT_EQ(search.state.device->port_name(), by_id.name());
  EXPECT_EQ(first.opens.opens(), 0u);
}

// A name that leads to no serial port says so, with the name, and never blames another
// driver, though a VEK may be on the bus.
TEST(GoodNeighbour, APortNamedThatIsNoneSaysSo) {
  test::TemporaryWorkingDirectory folder;
  const std::string missing = (folder.path() / "ttyUSB7").string();
  const std::string file = (folder.path() / "notes.txt").string();
  std::ofstream(file) << "not a port\n";
  const struct {
    std::string name;
    std::string said;
  } cases[] = {
      {missing, sentence(Sentence::port_does_not_exist, {{"port", missing}})},
      {file, sentence(Sentence::port_not_serial, {{"port", file}})},
      {"/dev/null", sentence(Sentence::port_not_serial, {{"port", "/dev/null"}})},
  };
  for (const auto& c : cases) {
    Search search;
    search.state.named_port = c.name;
    search.state.vek_on_usb = [] { return true; };
    EXPECT_FALSE(search.search(test::within(600ms))) << c.name;
    EXPECT_EQ(search.port_problems(), Strings{page::port_problem(c.said)}) << c.name;
  }
}

// The program that opens the port just as discovery is about to: the look comes last, with
// nothing said between it and the open, so a program that opens the port when the search
// says it connects is seen, and its port is neither opened nor set nor written.
TEST(GoodNeighbour, AProgramThatOpensThePortRightBeforeTheOpenIsSeen) {
  Board vek("late", {.version = "VEK 2.1.0"});
  std::unique_ptr<test::PortHolder> holder;
  class OpensOnConnect final : public DiagnosticSink {
   public:
    explicit OpensOnConnect(std::function<void()> open) : open_(std::move(open)) {}
    void write(DiagnosticStream, LineSource, std::string_view line) override {
      if (line == "Connect...") std::call_once(once_, open_);
    }

   private:
    std::function<void()> open_;
    std::once_flag once_;
  };
  Search search;
  search.plug_in(vek);
  const auto before = install_diagnostic_sink(std::make_shared<OpensOnConnect>(
      [&] { holder = std::make_unique<test::PortHolder>(vek.sim.port_path(), test::HoldOptions{.lock = false}); }));
  const bool found = search.search(test::within(600ms));
  install_diagnostic_sink(before);
  ASSERT_TRUE(holder) << "the search never connected";
  EXPECT_FALSE(found);
  EXPECT_EQ(holder->speed(), "9600") << "the other program's line was set";
  EXPECT_TRUE(vek.sim.received_frames().empty()) << "the other program's port was written";
}

// "connect:" with an empty slot asks the port as discovery does: the identification and
// nothing else until it has answered as a VEK; a board that answers otherwise is let go.
TEST(GoodNeighbour, ConnectWithAnEmptySlotIdentifiesThePortFirst) {
  const std::vector<std::uint8_t> identification{0x03, 0x00, 0x01};
  const std::vector<std::uint8_t> motion_stop{0x04, 0x00, 0x41, 0x00};
  const struct {
    const char* what;
    std::string version;
    bool kept;
    std::vector<std::vector<std::uint8_t>> heard;
  } cases[] = {
      {"a VEK", "VEK 2.1.0", true, {identification, motion_stop}},
      {"a board that answers otherwise", "BOOTLOADER 1.0", false, {identification}},
  };
  for (const auto& c : cases) {
    Board board("connect", {.version = c.version});
    Search search;
    handle_command(search.window, search.state, "connect:" + board.name());
    EXPECT_EQ(search.state.device.has_value(), c.kept) << c.what;
    EXPECT_TRUE(board.sim.wait_for_frames(c.heard.size(), 2s)) << c.what;
    std::this_thread::sleep_for(200ms);  // anything else the port would hear by now
    EXPECT_EQ(board.sim.received_frames(), c.heard) << c.what;
    EXPECT_EQ(board.opens.opens(), 1u) << c.what;
  }
}

// A board that answers otherwise, slowly (a byte every 300 ms), while the VEK beside it is
// still switched off: it is asked and let go again, and each time its port is closed
// before the next round asks it, so the window never says that another program has it.
TEST(GoodNeighbour, ABoardLetGoIsNeverCalledAnotherProgram) {
  Board slow("slow", {.version = "BOOT", .byte_interval = 300ms});
  Board vek("vek", {.version = "VEK 2.1.0", .silent = true});
  Search search;
  search.plug_in(slow);
  search.plug_in(vek);
  EXPECT_FALSE(search.search(test::within(4s)));
  vek.sim.configure([](sim::SimConfig& config) { config.silent = false; });
  EXPECT_TRUE(search.search(test::within(6s)));
  for (const std::string& problem : search.port_problems()) {
    EXPECT_EQ(problem.find(sentence(Sentence::port_in_use, {{"port", slow.name()}})), std::string::npos) << problem;
  }
  EXPECT_GE(slow.opens.opens(), 2u) << "the slow board was asked again";
}

}  // namespace
}  // namespace vek
