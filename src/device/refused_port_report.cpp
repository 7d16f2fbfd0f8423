#include "device/refused_port_report.hpp"

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/hex_format.hpp"
#include "device/discovery.hpp"

namespace vek {

std::string refused_port_hint(PortRefusal refusal, const std::string& owner_group) {
  switch (refusal) {
    case PortRefusal::not_permitted:
      return "The user must be in the group \"" + owner_group +
             "\" that owns the port (add it, then log in again), or a udev rule must grant access to the device "
             "(USB " + hex4(USB_VENDOR_ID) + ":" + hex4(USB_PRODUCT_ID) + ").";
    case PortRefusal::in_use:
      return "Another program holds the port open; close it and try again.";
  }
  return {};
}

bool report_refused_port(const std::string& port_name, const Error& reason) {
  const auto refusal = port_refusal(reason.code());
  if (!refusal) return false;
  // Discovery runs on the window's thread, but a test or a second caller must not be able
  // to corrupt the record, so it is guarded.
  static std::mutex mutex;
  static std::set<std::pair<std::string, PortRefusal>> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.emplace(port_name, *refusal).second) return false;
  }
  // Another program's lock and the kernel's exclusive mode are one reason to the user.
  const std::error_code shown =
      *refusal == PortRefusal::in_use ? std::error_code(EBUSY, std::system_category()) : reason.code();
  log_error_line("Cannot open " + port_name + ": " + shown.message() + ". " +
                 refused_port_hint(*refusal, port_owner_group(port_name)));
  return true;
}

}  // namespace vek
