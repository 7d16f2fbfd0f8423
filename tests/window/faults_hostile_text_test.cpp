// Text from outside the program, built to break out of the page's script calls: a
// version text and gun-motion reports from the device, a port name and a firmware image
// name from the file system, and the firmware error shown in the page. Each must arrive
// in the real page as plain text, exactly as given, and run nothing: every hostile text
// tries to set window.__pwned, which must stay undefined.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "commands/script_syntax.hpp"
#include "device/discovery.hpp"
#include "page_fixture.hpp"
#include "sim/simulated_vek.hpp"
#include "support/connected_page.hpp"
#include "support/device_stop.hpp"
#include "support/eventually.hpp"
#include "support/temporary_working_directory.hpp"
#include "support/page_texts.hpp"
#include "support/settings_json.hpp"
#include "text/sentences.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// Each one is a way out of a string literal, an HTML text or a script line; all of them in
// one version text make a frame of 252 bytes, within the 255 of the device's largest.
const std::string kBreakouts[] = {
    R"(x");window.__pwned=1;("x)",
    R"(x');window.__pwned=1;('x)",
    R"(x\");window.__pwned=1;//)",
    R"(trailing backslash \)",
    "</script><script>window.__pwned=1</script>",
    R"(<img src=x onerror="window.__pwned=1">)",
    "x\u2028window.__pwned=1;//\u2029",
    "${window.__pwned=1}`",
    "controls \x01\x07\b\t\n\v\f\r\x1b\x7f end",
};

// All of them in one text that can also be a file's name: no NUL, no slash outside the
// one "</script>" (which the port name turns into a folder boundary).
const std::string kInOneName =
    R"(cu."'\");window.__pwned=1;//</script><img src=x onerror=window.__pwned=1>)"
    "\u2028\u2029\t\x01\x1b${window.__pwned=1}";

// The same as a single file name: the folder boundary taken out.
std::string file_name_text() {
  std::string name = kInOneName;
  std::erase(name, '/');
  return name;
}

std::string version_text() {
  std::string text = "VEK ";
  for (const std::string& breakout : kBreakouts) text += breakout;
  return text + std::string("\0nul", 4);
}

// The text the page holds, read back through JSON so that the check does not rest on the
// host's own literal escaping.
std::string page_text(PageHarness& page, std::string_view expression) {
  const std::string json = page.eval("JSON.stringify(" + std::string(expression) + ")");
  try {
    return nlohmann::json::parse(json).get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    ADD_FAILURE() << "not a JSON string: " << json;
    return {};
  }
}

// A path to the simulated device's terminal whose name holds kInOneName after ".../".
class HostilePortName {
 public:
  explicit HostilePortName(const std::string& target) {
    std::string folder = (fs::temp_directory_path() / "vek-hostile-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::system_error(errno, std::system_category(), "mkdtemp");
    folder_ = folder;
    name_ = folder + "/" + kInOneName;
    fs::create_directories(fs::path(name_).parent_path());
    fs::create_symlink(target, name_);
  }
  ~HostilePortName() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const std::string& name() const { return name_; }

 private:
  fs::path folder_;
  std::string name_;
};

class HostileText : public testing::Test {
 protected:
  HostileText() {
    state.list_ports = [this] {
      if (!plugged_in) return std::vector<PortInfo>{};
      return std::vector<PortInfo>{{port.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}};
    };
  }
  ~HostileText() override {
    if (state.device) stop_device_worker(*state.device);
  }

  void expect_nothing_ran() {
    page.pump(300ms);  // an image's error handler would run by now
    EXPECT_EQ(page.eval("typeof window.__pwned"), "undefined");
  }

  // Declared before the page: its first commands reach them while it loads.
  sim::SimulatedVek sim{{.version = version_text()}};
  HostilePortName port{sim.port_path()};
  bool plugged_in = false;
  AppState state;
  PageHarness page{[this](Window& window, std::string_view text) { test::run_on_window_thread(window, state, text); }};
};

TEST_F(HostileText, PortNameAndVersionFromOutsideArriveAsPlainText) {
  // What the page shows for the port while it connects, recorded as it happens.
  page.eval(R"(window.seen = [];
    (() => {
      const discovered = vek.discovered;
      vek.discovered = (port) => { discovered(port); seen.push([port, document.querySelector('.status').textContent]); };
    })(); 'recording')");
  plugged_in = true;
  ASSERT_TRUE(page.wait_for_command("connect:" + port.name(), 15s));
  ASSERT_TRUE(page.wait_for_command("readsettings", 10s));
  ASSERT_TRUE(eventually([&] {
    page.pump(50ms);
    return page.eval("document.querySelector('.version').textContent.length > 0") == "true";
  }));

  const auto seen = nlohmann::json::parse(page.eval("JSON.stringify(seen.filter(s => s[0] !== '-'))"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0][0].get<std::string>(), port.name());
  EXPECT_EQ(seen[0][1].get<std::string>(), sentence(Sentence::connecting_to, {{"port", port.name()}}));
  EXPECT_EQ(page_text(page, "document.querySelector('.version').textContent"), version_text());
  EXPECT_EQ(page.eval("document.querySelectorAll('.version *').length"), "1")
      << "the page's own line, and no markup made of the text";
  EXPECT_EQ(page.eval("document.querySelectorAll('img').length"), "0");
  EXPECT_EQ(page.eval("document.querySelectorAll('script').length"), "2") << "only the page's own and its chart library";
  // The page sent nothing but its own commands.
  for (const std::string& command : page.commands()) {
    EXPECT_TRUE(command == "discover" || command == "connect:" + port.name() || command == "readsettings") << command;
  }
  expect_nothing_ran();
}

TEST(HostileReports, GunMotionReportsArriveAsPlainTextInOrder) {
  ConnectedPage connected({.version = version_text()});
  PageHarness& page = connected.page;
  page.eval(R"(window.shown = [];
    (() => {
      const show = vek.gun_motion;
      vek.gun_motion = (motion) => { show(motion); shown.push(document.querySelector('.motion').textContent); };
    })(); 'recording')");

  std::vector<std::string> sent(std::begin(kBreakouts), std::end(kBreakouts));
  sent.push_back(kInOneName);
  sent.push_back(version_text());
  for (const std::string& text : sent) {
    connected.sim.send_frame(ID_GUN_MOTION, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  ASSERT_TRUE(eventually([&] {
    page.pump(50ms);
    return page.eval("shown.length") == std::to_string(sent.size());
  }));
  EXPECT_EQ(nlohmann::json::parse(page.eval("JSON.stringify(shown)")).get<std::vector<std::string>>(), sent);
  EXPECT_EQ(page.eval("document.querySelector('.motion').children.length"), "0");
  page.pump(300ms);  // an image's error handler would run by now
  EXPECT_EQ(page.eval("typeof window.__pwned"), "undefined");
}

TEST_F(HostileText, FirmwareErrorsShowAsPlainText) {
  // A firmware folder whose image name is built to break out; it is a folder, so it
  // cannot be opened and the update ends with an error in the page.
  TemporaryWorkingDirectory folder;
  fs::create_directories(fs::path("firmware") / ("wifi_vek" + file_name_text() + ".bin"));
  page.show_settings(settings_json());
  page.eval("document.querySelector('[data-action=firmware]').click(); 'asked'");
  ASSERT_TRUE(page.wait_for_command("firmware_start_update", 5s));
  ASSERT_TRUE(eventually([&] {
    page.pump(50ms);
    return page.eval("document.querySelector('.error').textContent.length > 0") == "true";
  }));
  EXPECT_EQ(page_text(page, "document.querySelector('.error').textContent"),
            firmware_error_line(Sentence::firmware_cannot_open));

  // The page's error line takes any text as text, should a host ever pass one on.
  for (const std::string& breakout : kBreakouts) {
    page.window().evaluate_script(page_call("firmware_error", {script_string_literal(breakout)}));
    EXPECT_EQ(page_text(page, "document.querySelector('.error').textContent"),
              sentence(Sentence::firmware_error, {{"error", breakout}}));
    EXPECT_EQ(page.eval("document.querySelector('.error').children.length"), "0");
  }
  expect_nothing_ran();
}

// The traps are real: the same texts do run when a call is written without the escaping,
// or when they are put into the page as markup.
TEST_F(HostileText, TheTrapsCatchTextThatIsNotKeptPlain) {
  page.window().evaluate_script(std::string("vek.version(\"") + kBreakouts[0] + "\")");
  page.pump(100ms);
  EXPECT_EQ(page.eval("typeof window.__pwned"), "number") << "an unescaped literal runs the text";

  page.eval("delete window.__pwned; document.querySelector('.motion').innerHTML = " + script_string_literal(kBreakouts[5]) + "; 'set'");
  ASSERT_TRUE(eventually([&] {
    page.pump(50ms);
    return page.eval("typeof window.__pwned") == "number";
  }, 5s)) << "markup runs the image's error handler";
}

}  // namespace
}  // namespace vek::test
