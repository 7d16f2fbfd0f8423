/*
 * Turns libserialport's port array into PortInfo values. list_system_ports has describe_port copy
 * what is needed from each entry, then frees the array on return. When the listing fails, the
 * caller gets nullopt, and the reason goes through describe_failure to standard error.
 */
#include <libserialport.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/diagnostics.hpp"
#include "ports/port_list.hpp"
#include "ports/usb_devices.hpp"
#include "text/sentences.hpp"

namespace vek {

namespace {

struct PortListDeleter {
  void operator()(sp_port** list) const { sp_free_port_list(list); }
};
using PortList = std::unique_ptr<sp_port*, PortListDeleter>;

struct ErrorMessageDeleter {
  void operator()(char* message) const { sp_free_error_message(message); }
};

std::string describe_failure(sp_return result) {
  switch (result) {
    case SP_ERR_FAIL: {
      // Only this kind carries the operating system's own explanation.
      const std::unique_ptr<char, ErrorMessageDeleter> message(sp_last_error_message());
      return message ? std::string(message.get()) : std::string("system error");
    }
    case SP_ERR_MEM:
      return "out of memory";
    case SP_ERR_SUPP:
      return "not supported on this system";
    case SP_ERR_ARG:
      return "invalid argument";
    default:
      return "error " + std::to_string(static_cast<int>(result));
  }
}

void report_listing_failure(sp_return result) {
  static std::atomic<bool> reported{false};
  // exchange sets the flag and returns its old value in one step, so of several threads failing at
  // once just one reports.
  if (reported.exchange(true)) return;
  // Asked for before anything else is called, since the system's explanation belongs to the last
  // failed call and a later one could replace it.
  std::string reason = describe_failure(result);
  // The system's messages often end with a line break of their own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  log_error_line(sentence(Sentence::cannot_list_ports, {{"reason", reason}}));
}

PortInfo describe_port(const sp_port* port) {
  PortInfo info;
  if (const char* name = sp_get_port_name(port)) info.name = name;
  info.usb_attached = sp_get_port_transport(port) == SP_TRANSPORT_USB;
  int vendor = 0;
  int product = 0;
  if (info.usb_attached && sp_get_port_usb_vid_pid(port, &vendor, &product) == SP_OK) {
    info.vendor_id = static_cast<std::uint16_t>(vendor);
    info.product_id = static_cast<std::uint16_t>(product);
  }
  if (info.usb_attached) info.usb_plugging = usb_plugging_of_port(info.name);
  return info;
}

}  // namespace

std::optional<std::vector<PortInfo>> list_system_ports() {
  sp_port** raw_list = nullptr;
  const sp_return result = sp_list_ports(&raw_list);
  // Takes ownership before the result is checked, so both returns free the array; a null list
  // never reaches the deleter.
  const PortList list(raw_list);
  if (result != SP_OK || !list) {
    report_listing_failure(result);
    return std::nullopt;
  }
  std::vector<PortInfo> ports;
  // A null pointer ends the array. With no ports the vector is empty, which callers can tell from
  // the nullopt of a failure.
  for (sp_port** port = list.get(); *port != nullptr; ++port) ports.push_back(describe_port(*port));
  return ports;
}

}  // namespace vek
