// The simulated VEK on a pseudo-terminal of its own, for the browser edition's tests, which
// drive it from Node.js. It prints "port=PATH", then a line "frame=03 00 01" for every whole
// frame the host sends it, in arrival order. On standard input it takes "unplug" (the line
// goes away) and "quit"; the end of its input is a quit too.
//   vek_simulated_vek [--version TEXT] [--settings F,W] [--silent] [--no-settings]
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <thread>

#include "base/hex_format.hpp"
#include "sim/simulated_vek.hpp"

int main(int argc, char** argv) {
  vek::sim::SimConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--version" && i + 1 < argc) {
      config.version = argv[++i];
    } else if (argument == "--settings" && i + 1 < argc) {
      unsigned firing = 0, wifi = 0;
      if (std::sscanf(argv[++i], "%u,%u", &firing, &wifi) == 2) {
        config.settings[2] = static_cast<std::uint8_t>(firing);
        config.settings[3] = static_cast<std::uint8_t>(wifi);
      }
    } else if (argument == "--silent") {
      config.silent = true;
    } else if (argument == "--no-settings") {
      config.settings_answers_to_drop = std::numeric_limits<int>::max();
    } else {
      std::fprintf(stderr, "vek_simulated_vek: what is %s?\n", argument.c_str());
      return 2;
    }
  }
  vek::sim::SimulatedVek vek(config);
  if (vek.failure()) {
    std::fprintf(stderr, "vek_simulated_vek: %s\n", vek.failure()->message().c_str());
    return 1;
  }
  std::printf("port=%s\n", vek.port_path().c_str());
  std::fflush(stdout);
  std::jthread frames([&vek](std::stop_token stop) {
    std::size_t said = 0;
    while (!stop.stop_requested()) {
      if (!vek.wait_for_frames(said + 1, std::chrono::milliseconds(50))) continue;
      const auto received = vek.received_frames();
      for (; said < received.size(); ++said) {
        std::string line = "frame=";
        for (std::size_t i = 0; i < received[said].size(); ++i) {
          line += (i == 0 ? "" : " ") + vek::hex2(received[said][i]);
        }
        std::printf("%s\n", line.c_str());
      }
      std::fflush(stdout);
    }
  });
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    if (line == "unplug") vek.unplug();
  }
  return 0;
}
