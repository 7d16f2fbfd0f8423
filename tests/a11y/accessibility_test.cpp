// The unmodified vek-config as a screen reader and a keyboard-only user meet it: the
// accessibility tree that WebKitGTK gives the desktop's accessibility bus (roles, names,
// focusable states, live regions), and real key events through XTEST (xdotool).
#include <algorithm>
#include <thread>

#include "end_to_end_test.hpp"
#include "support/accessibility_tree.hpp"
#include "page/page_timings.hpp"
#include "support/port_holder.hpp"
#include "text/sentences.hpp"

namespace vek::test {
namespace {

using namespace std::chrono_literals;

class Accessibility : public EndToEndTest {
 protected:
  AccessibilityTree tree() { return AccessibilityTree(program().pid()); }

  // A node of the tree, waited for; fails the test when it does not come.
  AccessibleNode node(const std::string& what, const std::function<bool(const AccessibleNode&)>& condition,
                      std::chrono::milliseconds timeout = 20s) {
    const auto found = tree().wait_for(condition, timeout);
    if (!found) {
      ADD_FAILURE() << "no " << what << " in the accessibility tree:\n" << describe(tree().nodes());
      return {};
    }
    return *found;
  }

  // Waits until the keyboard focus is on the node with this role and name (or text);
  // fails the test when it does not get there.
  void expect_focus_on(const std::string& role, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<AccessibleNode> focused;
    while (std::chrono::steady_clock::now() < deadline) {
      focused = tree().focused();
      if (focused && focused->role == role && (focused->name.find(name) != std::string::npos || focused->text == name)) {
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the focus is not on the " << role << " \"" << name << "\" but on "
                  << (focused ? "the " + focused->role + " \"" + focused->name + "\"" : "nothing");
  }
};

// A sentence the page says: an element of its own, named by the sentence and nothing else
// (an image to assistive technologies), which can take the focus. A screen reader speaks
// it when it takes the focus: then it is heard (what Orca says is the screen reader test's).
std::function<bool(const AccessibleNode&)> said(const std::string& text) {
  return [text](const AccessibleNode& node) {
    return node.role == "image" && node.name == text && node.has("focusable");
  };
}
std::function<bool(const AccessibleNode&)> heard(const std::string& text) {
  return [text](const AccessibleNode& node) { return said(text)(node) && node.has("focused"); };
}

// Names as the page lists them in a sentence ("x, y and z").
std::string listed(const std::vector<std::string>& names) {
  std::string list = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    list = i + 1 < names.size() ? sentence(Sentence::list_comma, {{"list", list}, {"next", names[i]}})
                                : sentence(Sentence::list_and, {{"list", list}, {"last", names[i]}});
  }
  return list;
}

// What the accessibility tree names the firing list: its label without the colon.
std::string firing_list_name() {
  std::string label = sentence(Sentence::firing_mode);
  if (label.ends_with(':')) label.pop_back();
  return label;
}

std::function<bool(const AccessibleNode&)> control(const std::string& role, const std::string& name) {
  return [role, name](const AccessibleNode& node) {
    return node.role == role && node.name.find(name) != std::string::npos && node.has("showing");
  };
}

TEST_F(Accessibility, TheStatusLineAndThePortProblemAreAnnounced) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0"});
  const std::string port = ports.add(vek.port_path());
  auto holder = std::make_unique<PortHolder>(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));

  node("status line", said(sentence(Sentence::searching)));
  node("sentence about the held port",
       heard(sentence(Sentence::port_in_use_by, {{"port", port}, {"program", PortHolder::kProgram}})));

  // The other program lets go: the settings pane comes.
  holder.reset();
  node("the settings pane", control("push button", sentence(Sentence::save)), 30s);
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

// A VEK that answers its settings in a form this program cannot read is named as such (a
// silent one is named as not answering: Conversation.AVekThatDoesNotAnswer...), and the
// settings pane comes once it answers readably.
TEST_F(Accessibility, AVekWhoseSettingsCannotBeReadIsNamedAsSuchUntilTheyCan) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 3.0.0", .settings_answer = Bytes{0, 0, 1, 0, 9}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {}));
  node("sentence about the unreadable settings", heard(sentence(Sentence::unreadable_settings)), 30s);
  EXPECT_TRUE(program().wait_for_line("Settings not read: a settings answer of 5 bytes, where a settings block has 4",
                                      1s));
  const Lines lines = program().output_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find("not answering") != std::string::npos;
            }),
            0);

  vek.configure([](sim::SimConfig& config) { config.settings_answer.reset(); });
  node("the settings pane", control("push button", sentence(Sentence::save)), 30s);
  ASSERT_NO_FATAL_FAILURE(close_with_button(false));
}

TEST_F(Accessibility, TheSettingsPaneNamesItsControlsForScreenReaders) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {"--motion"}));
  const WindowImage settings = wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());

  for (const Sentence which : {Sentence::save, Sentence::test_accelerometer, Sentence::close}) {
    const std::string name = sentence(which);
    const AccessibleNode button = node(name, control("push button", name));
    EXPECT_EQ(button.name, name);
    EXPECT_TRUE(button.has("focusable")) << name;
  }
  const AccessibleNode firing = node("firing list", control("combo box", firing_list_name()));
  EXPECT_TRUE(firing.has("focusable"));
  node("version", said(sentence(Sentence::device_version, {{"version", "VEK 2.1.0"}})));
  // Nothing hidden is offered: the Update firmware button stays out of the tree.
  const auto nodes = tree().nodes();
  EXPECT_TRUE(std::none_of(nodes.begin(), nodes.end(),
                           [](const auto& n) { return n.name == sentence(Sentence::update_firmware); }))
      << describe(nodes);

  // Save's answer is said (heard when Save had the keyboard's focus: the keyboard test).
  screen().click(160, find_settings_buttons(settings, true).save->middle());
  node("the save's answer", said(sentence(Sentence::saved)));

  // The accelerometer test's chart is a picture with a text alternative; it never takes
  // the focus, and the reading above it is not a live region (reports come fifty a second).
  vek.configure([](sim::SimConfig& config) { config.motion_interval = std::chrono::milliseconds(20); });
  screen().click(160, find_settings_buttons(screen().capture(), true).test_accelerometer->middle());
  const AccessibleNode chart =
      node("chart", control("image", sentence(Sentence::chart_of_series, page_timing::test_seconds,
                                             {{"series", listed({"x", "y", "z", "n"})},
                                              {"seconds", std::to_string(page_timing::test_seconds)}})));
  EXPECT_FALSE(chart.has("focusable"));
  const AccessibleNode reading =
      node("reading", [](const AccessibleNode& n) { return n.text.starts_with("x=") && n.role != "image"; });
  EXPECT_FALSE(reading.has("focusable")) << "the reading never takes the focus, so it is not announced";
}

// From the window's first focus, with the keyboard alone: the firing list has the focus
// when the settings show; Tab reaches Save and Enter saves; Space starts the test; Tab
// reaches Close and Enter ends the program.
TEST_F(Accessibility, TheKeyboardAloneSavesTestsAndCloses) {
  sim::SimulatedVek& vek = add_device({.version = "VEK 2.1.0", .settings = {0, 0, 1, 0}});
  const std::string port = ports.add(vek.port_path());
  ASSERT_NO_FATAL_FAILURE(start({port}, {"--motion"}));
  screen().focus();
  wait_for_settings_pane(true, "settings");
  ASSERT_FALSE(HasFailure());
  expect_focus_on("combo box", firing_list_name());

  screen().type_key("Tab");
  expect_focus_on("push button", sentence(Sentence::save));
  keep(screen().capture(), "save-has-the-focus");  // its focus ring
  screen().type_key("Return");
  ASSERT_TRUE(vek.wait_for_frames(5, 10s));
  EXPECT_EQ(vek.received_frames()[4], (Bytes{0x07, 0x00, 0x49, 0x01, 0x00, 0x01, 0x00})) << "the settings block";
  // While Save is away, the focus is on the line that took its place; then it comes back.
  expect_focus_on("image", sentence(Sentence::saved));
  expect_focus_on("push button", sentence(Sentence::save));

  screen().type_key("Tab");
  expect_focus_on("push button", sentence(Sentence::test_accelerometer));
  screen().type_key("space");
  ASSERT_TRUE(vek.wait_for_frames(6, 10s));
  EXPECT_EQ(vek.received_frames()[5], (Bytes{0x04, 0x00, 0x41, 0x01})) << "the test started";

  // After the test, its readings can be saved: a push button by its name, before Save in
  // the order of Tab.
  ASSERT_TRUE(vek.wait_for_frames(7, 10s)) << "the test's stop";
  const AccessibleNode readings = node("the Save readings button", control("push button", sentence(Sentence::save_readings)));
  EXPECT_TRUE(readings.has("focusable")) << describe(tree().nodes());
  screen().type_key("shift+Tab");
  expect_focus_on("push button", sentence(Sentence::save));
  screen().type_key("shift+Tab");
  expect_focus_on("push button", sentence(Sentence::save_readings));
  screen().type_key("Tab");
  screen().type_key("Tab");
  expect_focus_on("push button", sentence(Sentence::test_accelerometer));

  screen().type_key("Tab");
  expect_focus_on("push button", sentence(Sentence::close));
  screen().type_key("Return");
  expect_exit_status_zero();
}

}  // namespace
}  // namespace vek::test
