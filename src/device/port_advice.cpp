#include "device/port_advice.hpp"

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "base/diagnostics.hpp"
#include "device/port_problem.hpp"
#include "link/open_refusal.hpp"
#include "ports/port_owner.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

// `program` names the one that holds the port, where it is known.
std::string refused_port_sentence(OpenRefusal refusal, const std::string& port, const std::string& group,
                                  const std::string& program = {}) {
  switch (refusal) {
    case OpenRefusal::not_permitted:
      return sentence(Sentence::port_not_permitted, {{"port", port}, {"group", group}});
    case OpenRefusal::in_use:
      if (!program.empty()) return sentence(Sentence::port_in_use_by, {{"port", port}, {"program", program}});
      return sentence(Sentence::port_in_use, {{"port", port}});
  }
  return {};
}

std::string refused_port_sentence(OpenRefusal refusal, const RefusedPort& refused) {
  return refused_port_sentence(refusal, refused.name, port_owner_group(refused.name), refused.program);
}

// The port the user named leads to no serial port: no such name, or no terminal there.
std::optional<std::string> named_port_sentence(const RefusedPort& refused) {
  const std::error_code& reason = refused.reason.code();
  if (reason == std::errc::no_such_file_or_directory || reason == std::errc::not_a_directory) {
    return sentence(Sentence::port_does_not_exist, {{"port", refused.name}});
  }
  if (reason == std::errc::inappropriate_io_control_operation) {
    return sentence(Sentence::port_not_serial, {{"port", refused.name}});
  }
  return std::nullopt;
}

// Only refusals have a fix to offer, and a name the user gave that leads to no port.
std::optional<std::string> refusal_sentence(const RefusedPort& refused, bool named) {
  if (named) {
    if (auto said = named_port_sentence(refused)) return said;
  }
  if (const auto refusal = open_refusal(refused.reason.code())) return refused_port_sentence(*refusal, refused);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> port_problem_sentence(const Discovery& found, const std::function<bool()>& vek_on_usb) {
  return port_problem_sentence(found, refusal_sentence, vek_on_usb);
}

bool report_refused_port(const RefusedPort& refused) {
  const auto refusal = open_refusal(refused.reason.code());
  if (!refusal) return false;
  // Discovery asks its candidates on threads of their own.
  static std::mutex mutex;
  static std::set<std::pair<std::string, OpenRefusal>> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.emplace(refused.name, *refusal).second) return false;
  }
  const std::string said = refused_port_sentence(*refusal, refused);
  // A port seen held was never opened: the system had nothing to say.
  if (refused.seen_held) {
    log_error_line(said);
    return true;
  }
  // Another program's lock and the kernel's exclusive mode are one reason to the user.
  const std::error_code shown =
      *refusal == OpenRefusal::in_use ? std::error_code(EBUSY, std::system_category()) : refused.reason.code();
  log_error_line(sentence(Sentence::port_refused_line, {{"sentence", said}, {"reason", shown.message()}}));
  return true;
}

std::optional<std::string> started_with_sudo_advice(bool as_root, const char* sudo_user,
                                                    const std::function<std::string()>& port_group) {
  if (!as_root || sudo_user == nullptr || *sudo_user == '\0') return std::nullopt;
  const std::string user = sudo_user;
  return sentence(Sentence::needs_no_root, {{"user", user}}) + " " +
         sentence(Sentence::udev_rule, {{"user", user}, {"group", port_group()}});
}

std::string vek_port_group(const std::vector<PortInfo>& ports) {
  for (const PortInfo& port : ports) {
    if (has_device_usb_identity(port)) return port_owner_group(port.name);
  }
  return "dialout";
}

std::string port_advice_for_help(const std::string& group) {
  constexpr std::string_view kPort = "/dev/ttyUSB0";
  std::string advice = sentence(Sentence::help_ports) + "\n";
  for (const std::string& said : {refused_port_sentence(OpenRefusal::not_permitted, std::string(kPort), group),
                                  refused_port_sentence(OpenRefusal::in_use, std::string(kPort), group),
                                  sentence(Sentence::port_taken_by_driver)}) {
    advice += "  " + said + "\n";
  }
  return advice + sentence(Sentence::udev_rule, {{"user", "$USER"}, {"group", group}}) + "\n";
}

}  // namespace vek
