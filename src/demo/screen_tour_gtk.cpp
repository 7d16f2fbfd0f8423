/*
 * A timer drives a list of steps, one at a time: tick checks the host's condition and then asks
 * the page, reached takes the picture, and advance moves on and performs the step's action.
 * Meanwhile the page's commands arrive through on_command, where the gate may hold them; that
 * keeps a screen still until its picture is written. Running a command also sets the counters and
 * flags that later conditions read. probing_ allows one request to the page at a time, and a set
 * failure_ stops the steps for good.
 */
#include "demo/screen_tour_gtk.hpp"

#include <stdio.h>

#include <utility>

#include "base/diagnostics.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "text/sentences.hpp"

namespace vek::demo {

namespace {

using Clock = std::chrono::steady_clock;

// Each screen comes within a second or two; a shared, slow machine gets plenty more.
constexpr auto kStepLimit = std::chrono::seconds(30);
constexpr guint kTickMs = 100;

std::string element(std::string_view selector) {
  return "document.querySelector(" + script_string_literal(selector) + ")";
}

// An element that is not rendered, as under `display: none`, has no client rectangles, so its
// length is 0.
std::string shown(std::string_view selector) { return element(selector) + ".getClientRects().length > 0"; }

std::string text_of(std::string_view selector) { return element(selector) + ".textContent"; }

// button("close") gives `[data-action="close"]`.
std::string button(std::string_view action) { return "[data-action=\"" + std::string(action) + "\"]"; }

// The page says which screen it shows on its body.
std::string in_state(std::string_view state) {
  return "document.body.dataset.state === " + script_string_literal(state);
}

}  // namespace

ScreenTour::ScreenTour(WebViewWindow& window, std::filesystem::path folder, int paths_output, bool motion_test,
                       Hooks hooks)
    : window_(window),
      folder_(std::move(folder)),
      paths_output_(paths_output),
      hooks_(std::move(hooks)),
      probe_(window.web_view()),
      step_deadline_(Clock::now() + kStepLimit) {
  plan_steps(motion_test);
  // The timer keeps a bare pointer to this object, so the steps are planned before it starts.
  tick_source_ = g_timeout_add(kTickMs, on_tick, this);
}

ScreenTour::~ScreenTour() {
  // on_tick always asks to go on, so the source lasts until it is removed here; otherwise it would
  // tick on a destroyed tour.
  if (tick_source_ != 0) g_source_remove(tick_source_);
}

// Each step lists its name for messages, its picture, the page's condition, the host's condition
// and the action that leads to the next screen. An empty host condition counts as met.
void ScreenTour::plan_steps(bool motion_test) {
  // No device yet: the page searches, asking again every half second.
  steps_.push_back({"searching", "1-searching",
                    in_state("searching"),
                    [this] { return discovers_answered_ > 0; },
                    [this] {
                      hooks_.plug_in();
                      // Held from the moment the device can be found, so that the connect command
                      // cannot run before the next step's picture.
                      gate_.hold("connect");
                    }});
  // Found: the page names the port and asks to connect, which waits for the picture.
  steps_.push_back({"connecting", "2-connecting", in_state("connecting"),
                    [this] { return waiting_command_starts_with("connect:"); },
                    [this] {
                      // Releasing clears every held word, so the next hold has to come after it;
                      // the other way round, "readsettings" would run at once.
                      let_waiting_commands_through();
                      gate_.hold("readsettings");
                    }});
  steps_.push_back({"reading the settings", "3-reading-settings", in_state("reading"),
                    [this] { return waiting_command_starts_with("readsettings"); },
                    [this] { let_waiting_commands_through(); }});
  // The device's version and firing mode; the user picks the other mode and saves.
  std::string settings_shown = in_state("settings") + " && " + text_of(".version") + " !== ''";
  // With the motion test on offer, its button must be visible too before the picture is taken.
  if (motion_test) settings_shown += " && " + shown(button("test_accel"));
  steps_.push_back({"the settings", "4-settings", settings_shown, {}, [this] {
                      window_.evaluate_script(element(".firing") + ".selectedIndex = 0;");
                      press("write_settings");
                    }});
  steps_.push_back({"saved", "5-saved",
                    shown(".saved") + " && " + text_of(".saved") + " === " +
                        script_string_literal(sentence(Sentence::saved)),
                    {},
                    [this, motion_test] {
                      // Without the motion test this is the last step; otherwise the page must
                      // stay open for the steps below.
                      if (!motion_test) press("close");
                    }});
  if (!motion_test) return;
  // Once Save is back, the motion test: live readings while it runs for two
  // seconds, then Close once the page has stopped it.
  steps_.push_back({"Save again", "", shown(button("write_settings")), {}, [this] { press("test_accel"); }});
  // Most of the test's two seconds on the chart.
  steps_.push_back({"the accelerometer test", "6-accelerometer-test",
                    text_of(".motion") + " !== '' && (chart.shown() || {rows: []}).rows.length >= 70", {}, {}});
  // The page's condition is simply true, because only the host's flag decides this step.
  steps_.push_back({"the end of the accelerometer test", "", "true", [this] { return motion_test_stopped_; },
                    [this] { press("close"); }});
}

void ScreenTour::on_command(Window& window, std::string_view text) {
  const std::string_view word = split_command(text).word;
  // Noted before the gate, so a close that has to wait counts as well.
  if (word == "close") close_requested_ = true;
  if (!gate_.admit(text)) return;
  run(window, text);
}

// The counter and the flag change only after the dispatcher has returned, so a step that waits for
// them finds the command already handled.
void ScreenTour::run(Window& window, std::string_view text) {
  const std::string_view word = split_command(text).word;
  hooks_.run_command(window, text);
  if (word == "discover") ++discovers_answered_;
  if (word == "test_accel_stop") motion_test_stopped_ = true;
}

void ScreenTour::let_waiting_commands_through() {
  // Goes to run and not to on_command, so a released command does not meet the gate a second time.
  // release hands over its own list, which later arrivals cannot change.
  for (const std::string& text : gate_.release()) run(window_, text);
}

bool ScreenTour::waiting_command_starts_with(std::string_view prefix) const {
  // Only the oldest command is looked at: the queue can start only with a held word, and whatever
  // follows is merely kept in order.
  return !gate_.waiting().empty() && gate_.waiting().front().starts_with(prefix);
}

void ScreenTour::press(std::string_view action) {
  // The element's own click, which runs the page's handler as a pointer click would.
  window_.evaluate_script(element(button(action)) + ".click();");
}

gboolean ScreenTour::on_tick(gpointer self) {
  static_cast<ScreenTour*>(self)->tick();
  return G_SOURCE_CONTINUE;
}

void ScreenTour::tick() {
  if (probing_ || failure_ || window_.closing()) return;
  // Past the last step there is nothing to ask; the deadline renewed by the last advance now
  // limits the wait for the page's close command.
  if (current_ == steps_.size()) {
    if (!close_requested_ && Clock::now() > step_deadline_) fail("the page did not ask to close");
    return;
  }
  const Step& step = steps_[current_];
  // Tested before the host's condition, so that a condition that never comes true ends the tour
  // too.
  if (Clock::now() > step_deadline_) {
    fail("the page did not get to " + step.screen);
    return;
  }
  if (step.host_ready && !step.host_ready()) return;
  probing_ = true;
  probe_.ask(step.page_shows, [this](std::optional<bool> shows) {
    probing_ = false;
    // False and no answer both mean "not yet"; a later tick asks again.
    if (shows.value_or(false) && !window_.closing()) reached();
  });
}

void ScreenTour::reached() {
  const Step& step = steps_[current_];
  if (step.picture.empty()) {
    advance();
    return;
  }
  probing_ = true;
  const std::filesystem::path file = folder_ / (step.picture + ".png");
  // The callback may use `this` because probe_ is a member and drops its outstanding answers when
  // destroyed.
  probe_.picture(file, [this, file](std::optional<std::string> error) {
    probing_ = false;
    if (error) {
      fail(*error);
      return;
    }
    // Printed only once the picture is on disk, so a reader of the paths can open each file at
    // once.
    dprintf(paths_output_, "%s\n", file.c_str());
    advance();
  });
}

void ScreenTour::advance() {
  const std::function<void()> then = steps_[current_].then;
  // Index and deadline move on before the action runs, so whatever the action sets off already
  // belongs to the next step.
  ++current_;
  step_deadline_ = Clock::now() + kStepLimit;
  if (then) then();
}

void ScreenTour::fail(std::string reason) {
  // Set before the window closes, so that no further tick starts a probe.
  failure_ = std::move(reason);
  log_error_line("vek-demo: the tour stopped: " + *failure_);
  window_.close();
}

}  // namespace vek::demo
