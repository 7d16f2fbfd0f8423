// The browser edition's host against a browser played in the test: granted ports, their
// opens and reads answered in the test's own time (a virtual clock), and a VEK on each port
// that answers what the host writes as the simulated VEK does. What the page is told and
// what goes on the wire are checked against what the desktop does; the same host runs in a
// real Chromium over Web Serial in tests/web.
#include "web/web_host.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "commands/page_calls.hpp"
#include "device/discovery_timing.hpp"
#include "device/requests.hpp"
#include "sim/device_frame.hpp"
#include "support/output_capture.hpp"
#include "support/settings_json.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// What a board on a port answers.
struct Board {
  std::string version = "VEK 2.1.0";
  Bytes settings{0, 0, 1, 0};
  bool answers_settings = true;
  bool opens = true;
};

class PlayedBrowser final : public BrowserPlatform {
 public:
  Clock::time_point now() const override { return now_; }
  void open_port(int id) override {
    later([this, id] { host->port_opened(id, boards.at(id).opens); });
  }
  void write_port(int id, std::span<const std::uint8_t> bytes) override {
    written[id].emplace_back(bytes.begin(), bytes.end());
    const Bytes frame(bytes.begin(), bytes.end());
    if (const auto answer = answer_to(boards.at(id), frame)) {
      later([this, id, answer = *answer] { host->received(id, answer); });
    }
  }
  void close_port(int id) override { closed.push_back(id); }
  void call_page(std::string_view script) override {
    page.emplace_back(script);
    every_page_call.emplace_back(script);
  }
  void wake_at(Clock::time_point at) override { wake_ = at; }
  void choose_port() override { ++chooser_opened; }
  void close_page() override { page_closed = true; }
  void stop(std::string_view message) override { stopped = std::string(message); }

  // Plays the browser on until `until`: what it was asked to answer, after a moment each,
  // and the host's timer.
  void run_for(std::chrono::milliseconds span) {
    const auto until = now_ + span;
    for (;;) {
      const auto next_event = events_.empty() ? Clock::time_point::max() : events_.front().first;
      const auto next_wake = wake_.value_or(Clock::time_point::max());
      const auto next = std::min(next_event, next_wake);
      if (next > until) break;
      now_ = std::max(now_, next);
      if (next_event <= next_wake) {
        auto event = std::move(events_.front().second);
        events_.pop_front();
        event();
      } else {
        wake_.reset();
        host->wake();
      }
    }
    now_ = until;
  }

  WebHost* host = nullptr;
  std::map<int, Board> boards;
  std::map<int, std::vector<Bytes>> written;
  std::vector<int> closed;
  Strings page;  // since the last command
  Strings every_page_call;
  int chooser_opened = 0;
  bool page_closed = false;
  std::optional<std::string> stopped;

 private:
  // A moment after it was asked: what a port does is never at once.
  void later(std::function<void()> event) { events_.emplace_back(now_ + 1ms, std::move(event)); }

  static std::optional<Bytes> answer_to(const Board& board, const Bytes& frame) {
    switch (frame[2]) {
      case ID_GET_VERSION:
        return sim::device_frame(ID_GET_VERSION, board.version);
      case ID_GET_SETTINGS:
        if (!board.answers_settings) return std::nullopt;
        return sim::device_frame(ID_GET_SETTINGS, board.settings);
      case ID_SET_SETTINGS:
        return sim::device_frame(ID_SET_SETTINGS, Bytes{0});
      default:
        return std::nullopt;
    }
  }

  Clock::time_point now_{std::chrono::hours(1)};
  std::optional<Clock::time_point> wake_;
  std::deque<std::pair<Clock::time_point, std::function<void()>>> events_;
};

constexpr std::uint16_t kOtherVendor = 0x0403;

struct Session {
  explicit Session(WebHostSetup setup = {}) : host(browser, setup) { browser.host = &host; }

  void grant(std::vector<BrowserPort> ports) { host.ports_granted(std::move(ports)); }
  // A page command, and the browser played on until its answers have come.
  Strings command(const std::string& text, std::chrono::milliseconds span = 3s) {
    browser.page.clear();
    host.command(text);
    browser.run_for(span);
    return browser.page;
  }

  test::OutputCapture output{DiagnosticStream::output};
  PlayedBrowser browser;
  WebHost host;
};

const std::string kVekName = "USB serial port 10C4:EA60";

BrowserPort vek_port(int id) { return {.id = id, .vendor_id = 0x10C4, .product_id = 0xEA60}; }

// Found, read and saved: the page hears what it hears from the desktop, and the wire
// carries the same frames in the same order (the identification, the motion-test stop, the
// version, the settings, the settings block).
TEST(WebHost, FindsReadsAndSavesWithTheDesktopsFramesAndPageCalls) {
  Session s;
  s.browser.boards[1] = Board{};
  s.grant({vek_port(1)});
  EXPECT_EQ(s.browser.page, Strings{page::offer_port_choice(false)});
  EXPECT_EQ(s.command("discover"), (Strings{page::discovered(kVekName), page::enable_gun_motion_test(false)}));
  EXPECT_EQ(s.command("connect:" + kVekName), Strings{page::connected(kVekName)});
  EXPECT_EQ(s.command("readsettings"),
            (Strings{page::settings(test::settings_json(1, 0)), page::version("VEK 2.1.0")}));
  EXPECT_EQ(s.command(test::writesettings_command(0, 3)), Strings{page::settings_result(true)});
  EXPECT_EQ(s.browser.written[1], (std::vector<Bytes>{{0x03, 0x00, 0x01},
                                                       {0x04, 0x00, 0x41, 0x00},
                                                       {0x03, 0x00, 0x01},
                                                       {0x03, 0x00, 0x48},
                                                       {0x07, 0x00, 0x49, 0x01, 0x00, 0x00, 0x03}}));
  const Strings lines = s.output.lines(LineSource::host);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "port=" + kVekName), 1) << s.output.text();
  EXPECT_EQ(s.output.count("settings=VekSettings { firing_mode: 1, wifi_mode: 0, name: \"\" }"), 1u);
}

// Nothing granted: the chooser is offered, and opens within the click that asks for it;
// once a port is granted, it is taken back.
TEST(WebHost, OffersTheChooserWhileNothingIsGrantedAndOpensItAtOnce) {
  Session s;
  s.grant({{.id = 7, .vendor_id = kOtherVendor, .product_id = 0x6001}});
  EXPECT_EQ(s.browser.page, Strings{page::offer_port_choice(true)});
  EXPECT_EQ(s.command("discover"), (Strings{page::discovered("-"), page::enable_gun_motion_test(false)}));
  s.host.command("choose_port");
  EXPECT_EQ(s.browser.chooser_opened, 1) << "not in the click's own call";
  s.browser.page.clear();
  s.browser.boards[8] = Board{};
  s.grant({vek_port(8)});
  EXPECT_EQ(s.browser.page, Strings{page::offer_port_choice(false)});
  EXPECT_TRUE(s.browser.written.empty()) << "a port not of the VEK's bridge was opened";
}

// What stands between the user and the VEK, in the browser's words, and a board that
// answers otherwise beside a VEK: the VEK is found, the board let go.
TEST(WebHost, SaysWhatStandsBetweenTheUserAndTheVek) {
  const struct {
    const char* what;
    std::map<int, Board> boards;
    bool on_linux;
    std::optional<std::string> found;
    std::optional<std::string> problem;
  } cases[] = {
      {"a port that does not open", {{1, {.opens = false}}}, false, std::nullopt,
       sentence(Sentence::web_port_cannot_open, {{"port", kVekName}})},
      {"a port that does not open, on Linux", {{1, {.opens = false}}}, true, std::nullopt,
       sentence(Sentence::web_port_cannot_open_linux, {{"port", kVekName}})},
      {"a board that answers otherwise beside a VEK", {{1, {.version = "BOOT 1"}}, {2, {}}}, false,
       kVekName + " (2)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({.on_linux = c.on_linux});
    s.browser.boards = c.boards;
    std::vector<BrowserPort> ports;
    for (const auto& [id, board] : c.boards) ports.push_back(vek_port(id));
    s.grant(ports);
    const Strings told = s.command("discover");
    EXPECT_EQ(told.at(0), page::discovered(c.found.value_or("-")));
    if (c.problem) {
      EXPECT_EQ(told.back(), page::port_problem(*c.problem));
    } else {
      EXPECT_EQ(told.size(), 2u);
    }
    if (c.boards.size() > 1) {
      EXPECT_EQ(s.browser.closed, std::vector<int>{1}) << "the other board was not let go";
    }
  }
}

// A board that answers otherwise is asked twice, then left alone until it is plugged in
// anew (the browser gives the replugged device a new port object); a silent one is asked
// again after growing pauses.
TEST(WebHost, AsksEachBoardNoMoreThanItsAnswerCanChange) {
  Session s;
  s.browser.boards[1] = Board{.version = "BOOT 1"};
  s.grant({vek_port(1)});
  for (int round = 0; round < 6; ++round) s.command("discover", 1s);
  EXPECT_EQ(s.browser.written[1].size(), 2u);
  const std::string not_a_vek = page::port_problem(sentence(Sentence::port_not_a_vek, 1, {{"ports", kVekName}}));
  EXPECT_EQ(std::count(s.browser.every_page_call.begin(), s.browser.every_page_call.end(), not_a_vek), 1);
  s.browser.boards[2] = Board{.version = "BOOT 1"};
  s.grant({vek_port(2)});
  s.command("discover", 1s);
  EXPECT_EQ(s.browser.written[2].size(), 1u) << "plugged in anew, it is asked again";
}

TEST(WebHost, APortLostWhileTheSettingsShowSendsThePageSearchingAgain) {
  Session s;
  s.browser.boards[1] = Board{};
  s.grant({vek_port(1)});
  s.command("discover");
  s.command("connect:" + kVekName);
  s.command("readsettings");
  s.browser.page.clear();
  s.host.port_lost(1);
  EXPECT_EQ(s.browser.page, Strings{page::device_gone()});
  EXPECT_EQ(s.output.count("Device on " + kVekName + " is gone"), 1u);
  EXPECT_EQ(s.command("readsettings"), Strings{page::device_gone()});
  // Unplugged: the disconnect event lists it no more.
  s.browser.boards[2] = Board{};
  s.grant({vek_port(2)});
  s.command("discover");
  s.command("connect:" + kVekName);
  s.browser.page.clear();
  s.grant({});
  EXPECT_EQ(s.browser.page, (Strings{page::offer_port_choice(true), page::device_gone()}));
}

TEST(WebHost, SettingsThatNeverComeAreAskedForAgainAndTheCloseLetsThePortGo) {
  Session s;
  s.browser.boards[1] = Board{.answers_settings = false};
  s.grant({vek_port(1)});
  s.command("discover");
  s.command("connect:" + kVekName);
  EXPECT_EQ(s.command("readsettings"), Strings{page::settings_unanswered()});
  s.command("close");
  EXPECT_TRUE(s.browser.page_closed);
  EXPECT_EQ(s.browser.closed, std::vector<int>{1});
  s.command("readsettings");
  EXPECT_TRUE(s.browser.page.empty()) << "a command ran after the close";
}

TEST(WebHost, AWordNoHostKnowsStopsIt) {
  Session s;
  s.command("reboot");
  EXPECT_EQ(s.browser.stopped, "not implemented");
  EXPECT_TRUE(s.command("discover").empty());
}

}  // namespace
}  // namespace vek
