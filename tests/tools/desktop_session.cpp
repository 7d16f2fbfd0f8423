// The desktop's session with a simulated VEK, as its page drives it (found, connected,
// settings read, a Save of the JSON given), through the desktop's own handlers: it prints a
// line "frame=03 00 01" for every frame the VEK received, in order, for the browser
// edition's tests to hold their own wire to.
//   vek_desktop_session WRITESETTINGS_JSON
#include <cstdio>
#include <string>

#include "base/hex_format.hpp"
#include "commands/app_state.hpp"
#include "commands/command.hpp"
#include "device/discovery.hpp"
#include "sim/simulated_vek.hpp"
#include "support/device_stop.hpp"
#include "support/output_capture.hpp"
#include "support/port_alias.hpp"
#include "support/recording_page_link.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vek_desktop_session WRITESETTINGS_JSON\n");
    return 2;
  }
  using namespace vek;
  sim::SimulatedVek vek({.version = "VEK 2.1.0"});
  const test::PortAlias alias(vek.port_path(), "desktop");
  AppState state;
  state.list_ports = [&] { return std::vector<PortInfo>{{alias.name(), true, USB_VENDOR_ID, USB_PRODUCT_ID}}; };
  test::RecordingPageLink page;
  {
    const test::DiscardedOutput quiet(DiagnosticStream::output);
    for (const std::string& command :
         {std::string("discover"), "connect:" + alias.name(), std::string("readsettings"), "writesettings:" + std::string(argv[1])}) {
      handle_command(page, state, command);
    }
    if (!state.device || !test::stop_device_worker(*state.device)) {
      std::fprintf(stderr, "vek_desktop_session: the session did not reach its end\n");
      return 1;
    }
  }
  for (const auto& frame : vek.received_frames()) {
    std::string line = "frame=";
    for (std::size_t i = 0; i < frame.size(); ++i) line += (i == 0 ? "" : " ") + hex2(frame[i]);
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
