/*
 * Sets the stage for an end-to-end scenario and clears it again. SetUp() provides the X client,
 * launch() the program in its namespace, and start() adds the wait for its window. program() and
 * screen() dereference pointers that stay null until launch() and start() fill them, so the
 * helpers that click or capture need start() first.
 */
#include "end_to_end_test.hpp"

#include <sys/wait.h>

#include <filesystem>
#include <iostream>

namespace vek::test {

namespace {
using namespace std::chrono_literals;
constexpr auto kWindowLimit = 30s;  // generous: the machine is shared
}  // namespace

void EndToEndTest::SetUp() {
  if (const auto reason = FakeUsbSerialPorts::unavailable()) GTEST_SKIP() << "Skipped: " << *reason;
  x11_.emplace();
}

void EndToEndTest::TearDown() {
  // program_ is still null when the test was skipped or failed before launch().
  if (program_ && HasFailure()) {
    std::cerr << "vek-config's standard output:\n" << describe(program_->output_lines())
              << "its standard error:\n" << program_->standard_error();
  }
  // The screen was built on *x11_, so it goes while the X client still exists.
  screen_.reset();
  program_.reset();
}

std::string EndToEndTest::test_name() const {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Parameterized names contain slashes, which would act as folders in a file path:
  // "Steps/UnpluggedAt" becomes "Steps-UnpluggedAt".
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

// A std::list keeps earlier references valid when a test adds a second device.
sim::SimulatedVek& EndToEndTest::add_device(sim::SimConfig config) { return devices_.emplace_back(std::move(config)); }

void EndToEndTest::start(const std::vector<std::string>& plugged_in, const std::vector<std::string>& arguments,
                         const std::string& machine_setup) {
  launch(plugged_in, arguments, machine_setup);
  const auto window = x11_->wait_for_window(program_->pid(), kWindowLimit);
  ASSERT_TRUE(window) << "no window: " << program_->standard_error();
  screen_ = std::make_unique<ProgramScreen>(*x11_, *window);
}

void EndToEndTest::launch(const std::vector<std::string>& plugged_in, const std::vector<std::string>& arguments,
                          const std::string& machine_setup) {
  const std::string folder = std::string(VEK_TEST_ARTIFACTS) + "/e2e";
  std::filesystem::create_directories(folder);
  // Order matters: the machine's own setup, then the fake ports' namespace, then the plugging in.
  std::string setup = machine_setup.empty() ? "" : machine_setup + "\n";
  setup += ports.namespace_setup_commands();
  if (!plugged_in.empty()) setup += "\n" + ports.plug_in_commands(plugged_in);
  program_ = std::make_unique<NamespacedProgram>(VEK_CONFIG_BINARY, setup, arguments,
                                                 folder + "/" + test_name() + "-stdout.txt");
}

WindowImage EndToEndTest::wait_for_settings_pane(bool motion_offered, const std::string& name) {
  const auto shown = screen().wait_for([&](const WindowImage& image) {
    const SettingsButtons buttons = find_settings_buttons(image, motion_offered);
    // The accelerometer button must be there exactly when motion is offered; an unexpected one
    // keeps the wait going.
    return buttons.save && buttons.close && buttons.test_accelerometer.has_value() == motion_offered;
  });
  if (!shown) {
    ADD_FAILURE() << "the settings pane did not show";
    keep(screen().capture(), name + "-missing");
    // The failure is non-fatal and the image empty, so callers check HasFailure() before looking
    // for buttons in it.
    return {};
  }
  keep(*shown, name);
  return *shown;
}

void EndToEndTest::close_with_button(bool motion_offered) {
  const auto close = find_settings_buttons(screen().capture(), motion_offered).close;
  ASSERT_TRUE(close) << "no Close button on show";
  screen().click(160, close->middle());
  expect_exit_status_zero();
}

void EndToEndTest::expect_exit_status_zero() {
  const auto status = program().wait_for_exit(10s);
  ASSERT_TRUE(status) << "still running";
  // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status);
}

void EndToEndTest::keep(const WindowImage& image, const std::string& name) {
  screen().keep(image, test_name() + "-" + name);
}

}  // namespace vek::test
