#pragma once
// The real page in a real window, with helpers that read what a user would see.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "commands/script_syntax.hpp"
#include "page/page_timings.hpp"
#include "support/page_harness.hpp"
#include "text/sentences.hpp"

namespace vek::test {

using namespace std::chrono_literals;

class PageTest : public testing::Test {
 protected:
  explicit PageTest(PageHarness::CommandHandler on_command = {}) : page(std::move(on_command)) {}

  // Calls a function of the page's `vek` object as the host does.
  void call(std::string_view function, std::initializer_list<std::string_view> arguments = {}) {
    page.window().evaluate_script(page_call(function, arguments));
  }

  static std::string text_of(std::string_view selector) {
    return "document.querySelector(" + script_string_literal(selector) + ").textContent";
  }
  std::string text(std::string_view selector) { return page.eval(text_of(selector)); }

  // Rendered at all: neither the element nor any of its ancestors is display:none.
  bool visible(std::string_view selector) {
    return page.eval("document.querySelector(" + script_string_literal(selector) + ").getClientRects().length > 0") ==
           "true";
  }

  // Brings the page to the settings pane the way the host does (PageHarness::show_settings).
  void show_settings(std::string_view json) { page.show_settings(json); }

  // Commands received after the first `from` ones.
  std::vector<std::string> commands_after(std::size_t from) {
    auto all = page.commands();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  // Timers measured by the page's own clock (performance.now()), so that a busy test
  // machine cannot make a correct delay look wrong. Records when each command is sent and
  // when the element's "hidden" class changes.
  void start_page_clock(std::string_view watched_selector = "body") {
    page.eval(R"((function () {
      window.__sent = [];
      window.__visibility = [];
      var invoke = external.invoke;
      external.invoke = function (t) { window.__sent.push({ text: String(t), at: performance.now() }); invoke(t); };
      var watched = document.querySelector()" + script_string_literal(watched_selector) + R"();
      new MutationObserver(function () {
        window.__visibility.push({ hidden: watched.classList.contains('hidden'), at: performance.now() });
      }).observe(watched, { attributes: true, attributeFilter: ['class'] });
    })())");
  }
  // Calls a page function after noting the page's time.
  void call_marked(std::string_view function, std::initializer_list<std::string_view> arguments = {}) {
    page.window().evaluate_script(std::string(kMark) + page_call(function, arguments));
  }
  // Clicks after noting the page's time.
  void click_marked(std::string_view selector) {
    page.eval(kMark);
    page.click(selector);
  }
  // The page's clock (performance.now()) is coarsened to the millisecond: a timer of
  // `ms` may be seen to fire up to this much early, never later than it ran. For the same
  // reason a command sent just before the mark can carry the mark's time: what came after
  // the mark is told by its place in the record, not by its time.
  static constexpr double kPageClockSlackMs = 1;
  static constexpr std::string_view kMark =
      "window.__mark = performance.now(); window.__sent_at_mark = window.__sent.length;"
      " window.__visibility_at_mark = window.__visibility.length; ";
  static double at_least(int ms) { return ms - kPageClockSlackMs; }

  // Milliseconds from the mark to the first sending of the command after it (-1: none).
  double sent_after_mark(std::string_view command) {
    return std::stod(page.eval("(function () { var e = window.__sent.slice(window.__sent_at_mark).find(s => s.text === " +
                               script_string_literal(command) + "); return e ? e.at - window.__mark : -1; })()"));
  }
  // Milliseconds from the mark to the watched element's first change to shown (-1: none).
  double shown_after_mark() {
    return std::stod(page.eval(
        "(function () { var e = window.__visibility.slice(window.__visibility_at_mark).find(v => !v.hidden);"
        " return e ? e.at - window.__mark : -1; })()"));
  }
  // Runs the page until the expression has the value; false on time-out.
  bool wait_until(const std::string& expression, const std::string& value, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (page.eval(expression) != value) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      page.pump(20ms);
    }
    return true;
  }
  bool wait_until_visible(std::string_view selector, std::chrono::milliseconds timeout = 10s) {
    return wait_until("document.querySelector(" + script_string_literal(selector) + ").getClientRects().length > 0",
                      "true", timeout);
  }

  PageHarness page;
};

}  // namespace vek::test
