#include "cli/terminal_answers.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "device/discovery.hpp"
#include "device/port_advice.hpp"
#include "page/page_timings.hpp"
#include "ports/port_list.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

// The help's width: a terminal's 80 columns, less a margin.
constexpr std::size_t kHelpWidth = 78;

// Characters, not bytes: a translation may hold letters beyond ASCII.
std::size_t width(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Each line broken between words to fit the help's width; an indented line's
// continuations are indented two more than the line itself.
std::string wrapped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t indent = line.find_first_not_of(' ') == std::string_view::npos ? 0 : line.find_first_not_of(' ');
    std::string current(line.substr(0, indent));
    bool first_word = true;
    for (std::size_t at = indent; at < line.size();) {
      const std::size_t space = std::min(line.find(' ', at), line.size());
      const std::string_view word = line.substr(at, space - at);
      if (!first_word && width(current) + 1 + width(word) > kHelpWidth) {
        out += current + "\n";
        current = std::string(indent > 0 ? indent + 2 : 0, ' ');
        first_word = true;
      }
      current += (first_word ? "" : " ") + std::string(word);
      first_word = false;
      at = space + 1;
    }
    out += current + "\n";
  }
  return out;
}

// The group of the VEK's port on this system, by the rule the window's sentence follows.
std::string system_port_group() { return vek_port_group(list_system_ports().value_or(std::vector<PortInfo>{})); }

}  // namespace

std::string usage_text() { return sentence(Sentence::usage) + "\n"; }

std::string help_text(const std::string& port_group) {
  // The options keep the lines and columns they are written in.
  const std::string test_seconds = std::to_string(page_timing::test_seconds);
  return usage_text() + "\n" +
         wrapped(sentence(Sentence::help_description, page_timing::test_seconds,
                          {{"seconds", test_seconds}, {"bridge", vek_usb_identities_text()}})) +
         "\n" +
         sentence(Sentence::help_options, {{"button", sentence(Sentence::save_readings)}}) + "\n\n" +
         wrapped(sentence(Sentence::help_diagnostics)) + "\n" + wrapped(port_advice_for_help(port_group));
}

std::string help_text() { return help_text(system_port_group()); }

std::string version_text() { return "vek-config " VEK_VERSION "\n"; }

std::optional<std::string> advice_without_window() {
  return started_with_sudo_advice(::getuid() == 0 || ::geteuid() == 0, std::getenv("SUDO_USER"), system_port_group);
}

}  // namespace vek
