#pragma once
// What every end-to-end scenario shares: simulated VEKs behind fake USB serial ports, the
// unmodified vek-config started in its own mount namespace, and its window on the X server.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "fake_usb_serial_ports.hpp"
#include "namespaced_program.hpp"
#include "program_screen.hpp"
#include "sim/simulated_vek.hpp"
#include "support/bytes.hpp"
#include "support/x11_client.hpp"

namespace vek::test {


class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A simulated device; it lives as long as the test.
  sim::SimulatedVek& add_device(sim::SimConfig config = {});
  // Starts vek-config with the ports that are plugged in from the start, listed in this
  // order, and waits for its window. `machine_setup` runs first in its namespace.
  void start(const std::vector<std::string>& plugged_in, const std::vector<std::string>& arguments,
             const std::string& machine_setup = "");
  // Starts it the same way without waiting for anything.
  void launch(const std::vector<std::string>& plugged_in, const std::vector<std::string>& arguments,
              const std::string& machine_setup = "");

  NamespacedProgram& program() { return *program_; }
  ProgramScreen& screen() { return *screen_; }
  X11Client& x11() { return *x11_; }

  // Waits for the settings pane with its buttons; the picture is kept as `name`.
  WindowImage wait_for_settings_pane(bool motion_offered, const std::string& name);
  // Presses Close and expects the program to end with status 0.
  void close_with_button(bool motion_offered);
  void expect_exit_status_zero();
  // Keeps the picture among the artifacts, named after the test.
  void keep(const WindowImage& image, const std::string& name);

  FakeUsbSerialPorts ports;

 private:
  std::string test_name() const;

  std::list<sim::SimulatedVek> devices_;  // declared first: the program goes before its devices
  std::optional<X11Client> x11_;
  std::unique_ptr<NamespacedProgram> program_;
  std::unique_ptr<ProgramScreen> screen_;
};

}  // namespace vek::test
