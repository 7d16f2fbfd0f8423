// The two directions between host and page: commands in, page calls out.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "commands/page_calls.hpp"
#include "page_fixture.hpp"
#include "support/settings_json.hpp"

namespace vek::test {
namespace {

class Channel : public PageTest {
 protected:
  void SetUp() override { ASSERT_TRUE(page.wait_for_command("discover", 10s)); }
};

// The page's `vek` holds the functions its design names, as the page's own (the page calls
// them itself) and the host's (commands/page_calls.cpp lists those): nothing else, so that a
// call the host makes cannot miss, and nothing the page does by itself hides among them.
TEST_F(Channel, ThePageHasTheFunctionsItsDesignNamesAndTheHostCalls) {
  const std::set<std::string> the_pages_own{"get", "hide", "show", "init", "discover", "write_settings",
                                            "test_accel", "update_firmware", "firmware_cancel", "close"};
  // Those the host calls that the page's design names; the others came with our additions.
  const std::set<std::string> designed_host_calls{
      "discovered", "connected", "settings", "version", "enable_gun_motion_test", "gun_motion",
      "enable_firmware_update", "firmware_progress", "firmware_error", "settings_result"};
  std::set<std::string> host(page::host_calls().begin(), page::host_calls().end());
  for (const std::string& designed : designed_host_calls) EXPECT_TRUE(host.contains(designed)) << designed;
  std::set<std::string> expected = host;
  expected.insert(the_pages_own.begin(), the_pages_own.end());
  const auto in_page = nlohmann::json::parse(
      page.eval("JSON.stringify(Object.keys(vek).filter(k => typeof vek[k] === 'function').sort())"));
  EXPECT_EQ(in_page.get<std::set<std::string>>(), expected);
}

TEST_F(Channel, HostileTextsReachThePageUnchanged) {
  const std::string texts[] = {
      R"(quote " and backslash \ and \" and \\")",
      "line\nfeed\rreturn\ttab\x01\x1f",
      "separators \xE2\x80\xA8 and \xE2\x80\xA9",
      "</script><script>external.invoke('close')</script>",
      "'); external.invoke('close'); ('",
      "${1+1} `tick`",
      "emoji \xF0\x9F\x98\x80 caf\xC3\xA9",
      std::string("nul\0inside", 10),
      "bad \xFF\xC0 bytes \xE2\x82",  // arrives as the web view would decode it
  };
  show_settings(settings_json());  // where the version line is
  for (const std::string& original : texts) {
    call("version", {script_string_literal(original)});
    EXPECT_EQ(text(".version"), to_valid_utf8(original)) << original;
  }
  page.pump(100ms);
  EXPECT_EQ(page.commands(), std::vector<std::string>{"discover"});  // nothing injected ran
}

TEST_F(Channel, ABurstOfCommandsArrivesOnceEachAndInOrder) {
  page.clear_commands();
  page.window().evaluate_script("for (var i = 0; i < 10000; ++i) external.invoke('connect:' + i);");
  ASSERT_TRUE(page.wait_for_command("connect:9999", 30s));
  const auto commands = page.commands();
  ASSERT_EQ(commands.size(), 10000u);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    ASSERT_EQ(commands[i], "connect:" + std::to_string(i));
  }
}

TEST_F(Channel, CommandTextsArriveAsWellFormedUtf8) {
  const struct {
    std::string script;
    std::string received;
  } cases[] = {
      {R"(external.invoke("connect:caf\u00e9 \ud83d\ude00"))", "connect:caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {R"(external.invoke("connect:lone \ud800 high"))", "connect:lone \xEF\xBF\xBD high"},
      {R"(external.invoke("connect:lone \udc00 low"))", "connect:lone \xEF\xBF\xBD low"},
      {R"(external.invoke("connect:nul \u0000 kept"))", std::string("connect:nul \0 kept", 18)},
      {R"(external.invoke(42))", "42"},
  };
  for (const auto& c : cases) {
    page.clear_commands();
    page.window().evaluate_script(c.script);
    page.eval("0");  // answers travel behind the command
    EXPECT_EQ(page.commands(), std::vector<std::string>{c.received}) << c.script;
  }
}

TEST_F(Channel, ThePageCannotBeNavigatedAway) {
  // Another document in this window would inherit external.invoke and could send any
  // device command.
  page.window().evaluate_script(
      "location.href = 'data:text/html,<script>external.invoke(\"firmware_start_update\")</script>'");
  page.pump(1000ms);
  EXPECT_EQ(page.eval("typeof vek.discovered"), "function");
  EXPECT_EQ(page.commands(), std::vector<std::string>{"discover"});
}

TEST_F(Channel, AnErrorInOnePageCallLeavesThePageWorking) {
  page.window().evaluate_script("vek.settings('{not json')");
  page.window().evaluate_script("vek.no_such_function()");
  call("discovered", {script_string_literal("/dev/ttyACM0")});
  EXPECT_TRUE(page.wait_for_command("connect:/dev/ttyACM0", 5s));
  EXPECT_TRUE(visible(".connecting"));
}

TEST_F(Channel, AScreenshotOfTheSearchingPane) {
  const std::string path = std::string(VEK_TEST_ARTIFACTS) + "/page-searching.png";
  std::remove(path.c_str());
  page.pump(200ms);  // a frame after the load
  page.screenshot(path);
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(image), 320);
  ASSERT_EQ(gdk_pixbuf_get_height(image), 480);
  const auto pixel = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                      x * gdk_pixbuf_get_n_channels(image);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(pixel(316, 4), 0x333333);  // header
  EXPECT_EQ(pixel(160, 50), 0xFF0000);  // the line under it
  EXPECT_EQ(pixel(5, 100), 0x444444);  // the pane
  g_object_unref(image);
}

}  // namespace
}  // namespace vek::test
