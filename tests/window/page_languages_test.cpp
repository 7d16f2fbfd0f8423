// The window in its user's language: the real page in WebKitGTK, in English and in each
// language of po/, taken through every state it can show. In each, every visible text and
// every accessible name comes from that language's catalog (or from the device: its
// version, its reports), the document names its language, and no text is cut off,
// overflows its box, leaves the window or lies over another. The scale is the display's:
// ctest runs these at scale 1 and again at scale 2 (GDK_SCALE=2).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "commands/page_calls.hpp"
#include "commands/script_syntax.hpp"
#include "device/port_advice.hpp"
#include "support/eventually.hpp"
#include "support/locales.hpp"
#include "support/page_harness.hpp"
#include "text/gettext_catalogs.hpp"
#include "text/sentences.hpp"
#include "support/settings_json.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

struct Language {
  std::string code;
  std::string locale;  // generated for the test; "C" for English
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

// English, and every language of po/.
std::vector<Language> page_languages() {
  std::vector<Language> languages{{"en", "C"}};
  for (const std::string& code : translated_languages()) languages.push_back({code, locale_name_of(code)});
  return languages;
}

// What the page holds that is not the program's words: the device's (its version, its
// reports, the file the readings went to, the system's reason) and the chart's own
// numbers.
constexpr std::string_view kDeviceVersion = "VEK 3.1.4";
constexpr std::string_view kReport = "x=12 y=-3 z=981";
constexpr std::string_view kPort = "/dev/ttyUSB0";

// Every visible text and accessible name outside the chart, and what breaks the layout:
// a text whose box is too small for it, one outside the window, two that lie over each
// other, a list too narrow for its widest choice.
constexpr const char* kLookAtThePage = R"((function () {
  var problems = [];
  var texts = [];
  var shown = function (e) {
    return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden" && !e.closest(".hidden");
  };
  var inChart = function (e) { return e.closest(".chart") !== null; };
  var what = function (e) { return "<" + e.tagName.toLowerCase() + " class=" + e.className + "> \"" + e.textContent.trim() + "\""; };
  var leaves = Array.from(document.querySelectorAll("body *")).filter(function (e) {
    return shown(e) && !inChart(e) && e.tagName !== "OPTION" && Array.from(e.childNodes).some(function (n) {
      return n.nodeType === 3 && n.textContent.trim() !== "";
    });
  });
  leaves.forEach(function (e) {
    texts.push(e.textContent.trim());
    var r = e.getBoundingClientRect();
    if (getComputedStyle(e).display !== "inline" && e.scrollWidth > e.clientWidth + 1) {
      problems.push("wider than its box: " + what(e));
    }
    if (getComputedStyle(e).display !== "inline" && e.scrollHeight > e.clientHeight + 1) {
      problems.push("taller than its box: " + what(e));
    }
    if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
      problems.push("outside the window: " + what(e));
    }
  });
  for (var i = 0; i < leaves.length; ++i) {
    for (var j = i + 1; j < leaves.length; ++j) {
      if (leaves[i].contains(leaves[j]) || leaves[j].contains(leaves[i])) continue;
      var a = leaves[i].getBoundingClientRect(), b = leaves[j].getBoundingClientRect();
      if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
        problems.push("lies over another: " + what(leaves[i]) + " and " + what(leaves[j]));
      }
    }
  }
  // The buttons, at the pane's foot, stay below what the pane shows above them.
  document.querySelectorAll(".page:not(.hidden) .actions").forEach(function (actions) {
    var top = Math.min.apply(null, Array.from(actions.children).filter(shown).map(function (child) {
      return child.getBoundingClientRect().top;
    }));
    actions.parentElement.querySelectorAll(":scope > .row, :scope > .chart, :scope > .readings-saved, :scope > .button")
        .forEach(function (above) {
          if (shown(above) && above.getBoundingClientRect().bottom > top + 0.5) {
            problems.push("under the buttons: " + what(above));
          }
        });
  });
  // A list shows its choice whole: it is as wide as the same list left to its own width,
  // which fits its widest choice.
  document.querySelectorAll("select").forEach(function (list) {
    if (!shown(list)) return;
    var own = list.cloneNode(true);
    own.style.width = "auto";
    own.style.position = "absolute";
    list.parentElement.appendChild(own);
    if (list.getBoundingClientRect().width < own.getBoundingClientRect().width - 0.5) {
      problems.push("the list is too narrow for its choices");
    }
    own.remove();
    Array.from(list.options).forEach(function (option) { texts.push(option.text); });
    if (list.getBoundingClientRect().right > innerWidth + 0.5) problems.push("the list leaves the window");
  });
  var names = Array.from(document.querySelectorAll("[aria-label]")).filter(function (e) {
    return shown(e);
  }).map(function (e) { return e.getAttribute("aria-label"); });
  return JSON.stringify({ problems: problems, texts: texts, names: names, lang: document.documentElement.lang });
})())";

class PageInLanguage : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    const Language& language = GetParam();
    std::string locale = "C";
    if (language.code != "en") {
      const auto generated = generated_locale(language.locale);
      ASSERT_TRUE(generated) << "no " << language.locale << " locale could be generated";
      locale = *generated;
    }
    use_translations(VEK_TEST_CATALOGS);
    locale_.emplace(locale);
    ASSERT_TRUE(locale_->set());
    page_.emplace();
    ASSERT_TRUE(page_->wait_for_command("discover", 10s));
    for (std::size_t i = 0; i < kSentenceCount; ++i) catalog_.push_back(sentence(static_cast<Sentence>(i)));
  }

  void TearDown() override {
    page_.reset();
    locale_.reset();
  }

  // Makes the host's call; the page's answer to a probe after it says it has run.
  void call(const std::string& script) {
    page_->window().evaluate_script(script);
    EXPECT_EQ(page_->eval("'ran'"), "ran") << script;
  }

  // Runs the page until the expression is true.
  void wait_until(const std::string& expression) {
    EXPECT_TRUE(eventually([&] {
      page_->pump(10ms);
      return page_->eval(expression) == "true";
    })) << expression;
  }

  // Looks at the page in the state it shows now, once it has drawn it.
  void look(const std::string& state) {
    SCOPED_TRACE(state);
    wait_until("chart.pending === false");
    page_->wait_for_frame();
    const auto seen = nlohmann::json::parse(page_->eval(kLookAtThePage));
    for (const auto& problem : seen["problems"]) ADD_FAILURE() << problem.get<std::string>();
    EXPECT_EQ(seen["lang"], GetParam().code);
    for (const auto& text : seen["texts"]) expect_from_the_catalog(text);
    for (const auto& name : seen["names"]) expect_from_the_catalog(name);
    page_->screenshot(std::string(VEK_TEST_ARTIFACTS) + "/page-" + GetParam().code + "-" + state + ".png");
  }

  // Whether the text is the sentence with some value where it marks one ("{port}").
  static bool said_with_values(std::string_view text, std::string_view said) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
      const std::size_t open = said.find('{', from);
      const std::size_t close = open == std::string_view::npos ? open : said.find('}', open);
      if (close == std::string_view::npos) {
        pieces.push_back(said.substr(from));
        break;
      }
      pieces.push_back(said.substr(from, open - from));
      from = close + 1;
    }
    if (pieces.size() == 1) return text == said;
    if (!text.starts_with(pieces.front()) || !text.ends_with(pieces.back())) return false;
    std::size_t at = pieces.front().size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
      at = text.find(pieces[i], at + 1);  // a value has at least one character
      if (at == std::string_view::npos) return false;
      at += pieces[i].size();
    }
    return text.size() >= at + 1 + pieces.back().size();
  }

  void expect_from_the_catalog(const std::string& text) {
    if (text == kDeviceVersion || text == kReport || text == kPort) return;
    for (const std::string& said : catalog_) {
      if (said_with_values(text, said)) return;
    }
    ADD_FAILURE() << "not from the " << GetParam().code << " catalog: \"" << text << "\"";
  }

  std::optional<ProcessLocale> locale_;
  std::optional<PageHarness> page_;
  // What the catalog says, values unfilled.
  std::vector<std::string> catalog_;
};

TEST_P(PageInLanguage, EveryStateSpeaksTheLanguageAndFitsTheWindow) {
  look("searching");
  for (const auto& [name, problem] :
       {std::pair{"port-not-permitted", sentence(Sentence::port_not_permitted, {{"port", kPort}, {"group", "dialout"}})},
        std::pair{"port-in-use", sentence(Sentence::port_in_use, {{"port", kPort}})},
        std::pair{"port-taken-by-driver", sentence(Sentence::port_taken_by_driver)}}) {
    call(page::port_problem(problem));
    look(name);
  }
  call(page::port_problem(""));
  call(page::discovered(kPort));
  look("connecting");
  call(page::connected(kPort));
  page_->eval("ui.read_attempts = timing.read_attempts_before_advice; 'advised'");
  call(page::settings_unanswered());
  look("not-answering");
  call(page::settings_unreadable());
  look("unreadable");

  call(page::settings(settings_json(1, 0)));
  call(page::version(kDeviceVersion));
  call(page::enable_gun_motion_test(true));
  look("settings");
  page_->click("[data-action=write_settings]");
  call(page::settings_result(true));
  look("saved");
  const std::string save_is_back = "document.querySelector('[data-action=write_settings]').getClientRects().length > 0";
  wait_until(save_is_back);
  page_->click("[data-action=write_settings]");
  call(page::settings_result(false));
  look("not-saved");
  wait_until(save_is_back);

  const std::size_t before = page_->commands().size();
  page_->click("[data-action=test_accel]");
  for (int i = 0; i < 5; ++i) call(page::gun_motion(kReport));
  look("motion-test");
  EXPECT_TRUE(page_->wait_for_command("test_accel_stop", 10s, before));
  look("after-the-test");
  call(page::readings_saved(true, "vek-readings-20261217-101010.csv"));
  look("readings-saved");
  // The next answer's line takes the place of this one.
  call(page::readings_saved(false, "Permission denied"));
  look("readings-not-saved");

  // The firmware pane, whose button the host never shows.
  page_->eval("document.querySelector('[data-action=firmware]').click(); 'started'");
  call(page::firmware_error("not_available"));
  look("firmware");
  page_->click("[data-action=firmware_cancel]");
  call(page::device_gone());
  look("gone");
}

INSTANTIATE_TEST_SUITE_P(Languages, PageInLanguage, testing::ValuesIn(page_languages()),
                         [](const testing::TestParamInfo<Language>& info) { return info.param.code; });

}  // namespace
}  // namespace vek::test
