/*
 * Words the advice shown when the VEK's port cannot be used. port_problem_sentence() goes from a
 * found port, which needs no advice, through a refused one to a VEK seen only on the USB bus, and
 * show_port_problem() sends the result to the page, with AppState remembering the last sentence.
 * The sudo advice stands apart from that state and gets the port's group through a callback.
 */
#include "commands/port_problem.hpp"

#include "commands/app_state.hpp"
#include "commands/page_calls.hpp"
#include "link/port_refusal.hpp"
#include "window/window.hpp"

namespace vek {

std::optional<std::string> port_problem_sentence(const Discovery& found, const std::function<bool()>& vek_on_usb) {
  if (found.port) return std::nullopt;
  // Only refusals have a fix to offer; a port that vanished between the listing and the
  // opening is simply not there any more.
  if (const auto refusal = found.refused ? port_refusal(found.refused->reason.code()) : std::nullopt) {
    const std::string start = "Found a VEK on " + found.refused->name + ", but ";
    switch (*refusal) {
      case PortRefusal::not_permitted:
        return start + "this user may not open it: add the user to the group " +
               port_owner_group(found.refused->name) + ", then log in again.";
      case PortRefusal::in_use:
        return start + "another program is using it: close that program.";
    }
  }
  // The callback comes last in the condition, so the bus is asked only when no listed port has the
  // identity; an empty callback counts as no.
  if (!found.identity_listed && vek_on_usb && vek_on_usb()) {
    return "A VEK is plugged in, but another driver has taken its serial port (often brltty): remove brltty, "
           "then plug the VEK in again.";
  }
  return std::nullopt;
}

std::optional<std::string> started_with_sudo_advice(bool as_root, const char* sudo_user,
                                                    const std::function<std::string()>& port_group) {
  // The null test must come before the dereference. An unset and an empty user name both mean no
  // advice, and port_group is then not called.
  if (!as_root || sudo_user == nullptr || *sudo_user == '\0') return std::nullopt;
  const std::string user = sudo_user;
  const std::string group = port_group();
  return "vek-config needs no root, and sudo leaves the desktop's display behind: run it as " + user +
         ", without sudo. The package's udev rule gives the user at the seat the VEK's port; without it, add " + user +
         " to the group " + group + " that owns the port (sudo usermod -aG " + group + " " + user +
         "), then log in again.";
}

std::string vek_port_group(const std::vector<PortInfo>& ports) {
  for (const PortInfo& port : ports) {
    if (has_device_usb_identity(port)) return port_owner_group(port.name);
  }
  return "dialout";
}

void show_port_problem(AppState& state, Window& window, const std::string& sentence) {
  // Repeating the same sentence makes no page call; an empty one after a problem differs from it
  // and is sent.
  if (sentence == state.port_problem) return;
  state.port_problem = sentence;
  window.evaluate_script(page::port_problem(sentence));
}

}  // namespace vek
