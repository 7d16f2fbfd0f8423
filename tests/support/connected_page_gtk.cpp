#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "commands/page_calls.hpp"
#include "support/connected_page.hpp"
#include "support/device_stop.hpp"
#include "support/window_thread_link.hpp"

namespace vek::test {

ConnectedPage::ConnectedPage(sim::SimConfig config)
    : sim(config), page([this](Window& window, std::string_view text) {
        if (text == "discover") return;
        if (before_command) before_command(text);
        test::run_on_window_thread(window, state, text);
      }) {
  // As discovery leaves a VEK it kept, whatever the simulated device answers: the page's
  // "connect:" finds it in the slot.
  if (Device::connect(state.device, sim.port_path()) && state.device) state.device->stop_motion_left_running();
  page.eval(page::discovered(sim.port_path()));
  if (!page.wait_for_command("connect:" + sim.port_path(), std::chrono::seconds(10)) || !state.device) {
    ADD_FAILURE() << "the page did not connect to the simulated device";
  } else if (!config.silent && !page.wait_for_state("settings")) {
    ADD_FAILURE() << "the page did not show the simulated device's settings";
  }
}

ConnectedPage::~ConnectedPage() {
  if (state.device) stop_device_worker(*state.device);
}

}  // namespace vek::test
