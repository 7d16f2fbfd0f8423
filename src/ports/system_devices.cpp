#include "ports/system_devices.hpp"

#include "base/diagnostics.hpp"
#include "ports/usb_devices.hpp"
#include "text/sentences.hpp"

namespace vek {

std::vector<WatchedFolder> essential_device_folders() { return {{"/dev", false}}; }

std::vector<WatchedFolder> optional_device_folders() {
  return {{"/sys/class/tty", false}, {kUsbDevicesFolder, false}, {"/dev/bus/usb", true}};
}

SystemDevices::SystemDevices(SystemPortLister list_ports, UsbPresence usb_present, std::vector<WatchedFolder> essential,
                             std::vector<WatchedFolder> optional)
    : list_ports_(std::move(list_ports)),
      usb_present_(std::move(usb_present)),
      essential_(std::move(essential)),
      optional_(std::move(optional)) {}

SystemDevices::SystemDevices()
    : SystemDevices(list_system_ports,
                    [](std::uint16_t vendor_id, std::uint16_t product_id) {
                      return vek::usb_device_present(vendor_id, product_id);
                    },
                    essential_device_folders(), optional_device_folders()) {}

std::uint64_t SystemDevices::generation() {
  if (!watch_) watch_.emplace(essential_, optional_);
  // Without a watch every question is a new generation: nothing is kept.
  if (watch_->changed()) ++generation_;
  // Said once in the run, whether the watch could not start or was lost on the way (its
  // folder mounted over and not back yet, say); it watches again once it can.
  if (!watch_->watching() && !said_not_watching_) {
    said_not_watching_ = true;
    log_error_line(sentence(Sentence::cannot_watch_ports, {{"reason", watch_->why_not()}}));
  }
  return generation_;
}

std::vector<PortInfo> SystemDevices::ports() {
  const std::uint64_t now = generation();
  if (ports_ && ports_->first == now) return ports_->second;
  auto listed = list_ports_();
  if (!listed) {
    // A failed listing is no answer to keep: the next search lists again.
    ports_.reset();
    return {};
  }
  ports_.emplace(now, std::move(*listed));
  return ports_->second;
}

bool SystemDevices::usb_device_present(std::uint16_t vendor_id, std::uint16_t product_id) {
  const std::uint64_t now = generation();
  const auto key = std::make_pair(vendor_id, product_id);
  const auto known = usb_.find(key);
  if (known != usb_.end() && known->second.first == now) return known->second.second;
  const bool present = usb_present_(vendor_id, product_id);
  usb_[key] = {now, present};
  return present;
}

}  // namespace vek
