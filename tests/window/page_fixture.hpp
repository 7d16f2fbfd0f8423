#pragma once
// The real page in a real window, with helpers that read what a user would see.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "main/page_call.hpp"
#include "support/page_harness.hpp"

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

  // Brings the page to the settings pane the way the host does after "readsettings".
  void show_settings(std::string_view json) {
    call("settings", {script_string_literal(json)});
    ASSERT_EQ(page.eval("vek.settings_data !== undefined"), "true");
  }

  // Commands received after the first `from` ones.
  std::vector<std::string> commands_after(std::size_t from) {
    auto all = page.commands();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  PageHarness page;
};

}  // namespace vek::test
