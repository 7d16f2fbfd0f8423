/*
 * Builds the lines a test expects on standard output and prepares captured lines for comparison. A
 * frame's identifier and payload become its log lines, and these, joined with the fixed lines
 * around them, make up a whole run from discovery to settings. Captured output can be put into one
 * order and rid of unwanted lines first. Nothing is kept between calls.
 */
#include "expected_output.hpp"

#include <algorithm>
#include <cstdio>

namespace vek::test {

namespace {

// The width is a minimum: 5 with two digits gives 05, while 300 gives 12c uncut.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::string byte_list(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) text += (i ? ", " : "") + hex(bytes[i], 2);
  return text + "]";
}

}  // namespace

Lines received_frame_lines(std::uint8_t id, std::string_view payload) {
  // The explicit vector picks the other overload, so this does not call itself.
  return received_frame_lines(id, std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

Lines received_frame_lines(std::uint8_t id, const std::vector<std::uint8_t>& payload) {
  // The 3 covers two length bytes and the identifier: the nine characters of VEK 2.1.0 give 12,
  // logged as length=0c.
  const unsigned length = static_cast<unsigned>(payload.size()) + 3;
  std::vector<std::uint8_t> body{id};
  body.insert(body.end(), payload.begin(), payload.end());
  Lines lines{"length=" + hex(length, 2), "data=" + byte_list(body),
              "message=" + hex(id, 2) + " payload=" + byte_list(payload)};
  if (id == 0x41) {
    lines.push_back("Send gun motion message " + std::to_string(payload.size()) + " bytes");
  } else {
    lines.push_back("Send message " + std::to_string(length) + " bytes, " + std::to_string(payload.size()) + " data");
  }
  return lines;
}

std::string written_request_line(std::uint8_t id) { return "Write DPS command " + hex(id, 2); }

Lines typical_run_lines(const std::string& port, const std::string& version, std::uint8_t firing_mode,
                        std::uint8_t wifi_mode) {
  // The port hears the identification request alone; once the VEK has identified itself,
  // the stop of a motion test it may have been left running.
  Lines lines{"USB serial device on " + port, "Connect...", written_request_line(0x01)};
  for (const auto& line : received_frame_lines(0x01, version)) lines.push_back(line);
  lines.push_back(written_request_line(0x41));
  lines.push_back("port=" + port);
  lines.push_back("Connect to " + port);
  lines.push_back(written_request_line(0x01));
  for (const auto& line : received_frame_lines(0x01, version)) lines.push_back(line);
  lines.push_back(written_request_line(0x48));
  for (const auto& line : received_frame_lines(0x48, std::vector<std::uint8_t>{0, 0, firing_mode, wifi_mode})) {
    lines.push_back(line);
  }
  lines.push_back("settings=VekSettings { firing_mode: " + std::to_string(firing_mode) +
                  ", wifi_mode: " + std::to_string(wifi_mode) + ", name: \"\" }");
  return lines;
}

Lines settled(Lines lines) {
  // Adding 1 on the left keeps an empty list from wrapping size() - 1 round to a huge bound.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].starts_with("port=/") && lines[i + 1] == written_request_line(0x41)) {
      std::swap(lines[i], lines[i + 1]);
      // Without the break, the port line, now at i + 1, would be carried past a second stop line
      // directly after it.
      break;
    }
  }
  return lines;
}

// With no beginnings every line is kept, and an empty beginning drops them all; the order stays.
Lines without(const Lines& lines, std::initializer_list<std::string_view> beginnings) {
  Lines kept;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), [&](const std::string& line) {
    return std::none_of(beginnings.begin(), beginnings.end(),
                        [&](std::string_view beginning) { return line.starts_with(beginning); });
  });
  return kept;
}

std::string describe(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

}  // namespace vek::test
