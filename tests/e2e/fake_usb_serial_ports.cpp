#include "fake_usb_serial_ports.hpp"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "command_runner.hpp"

namespace vek::test {

namespace {

constexpr std::string_view kScratchPrefix = "vek-e2e-";

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::filesystem::path make_scratch_folder() {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX"))
          .string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return folder;
}

// The empty folders of test runs that were killed before they could remove them.
void remove_abandoned_scratch_folders() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + kScratchPrefix.size()));
    if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove(entry.path(), error);  // only if empty, as ours are outside
  }
}

// The machine's own serial ports, as a shell pattern: the namespace's /dev has none of them,
// so that a USB-serial adapter plugged into the machine changes nothing in a test.
constexpr char kMachineSerialPorts[] = "ttyUSB*|ttyACM*|ttyS*";

std::string setup_commands(const std::filesystem::path& scratch) {
  const std::string s = quoted(scratch.string());
  // The scratch tmpfs holds the fake sysfs tree and views of the real /dev and /sys/bus;
  // /dev and /sys/bus themselves become links to those views (the machine's own serial
  // ports left out), so that ports and USB devices can be added without touching the real
  // ones. /sys/bus/usb/devices lists only the fake USB devices (the machine may have no
  // USB bus at all).
  return "set -e; mount -t tmpfs vek-e2e " + s + "; mount -t tmpfs vek-e2e-tty /sys/class/tty; mkdir " + s +
         "/dev; mount --rbind /dev " + s + "/dev; mount -t tmpfs vek-e2e-dev /dev; for entry in " + s + "/dev/* " +
         s + "/dev/.[!.]*; do case \"${entry##*/}\" in " + kMachineSerialPorts + ") continue;; esac; "
         "if [ -e \"$entry\" ] || [ -L \"$entry\" ]; then ln -s \"$entry\" \"/dev/${entry##*/}\"; fi; done; mkdir " + s + "/bus; mount --rbind /sys/bus " + s + "/bus; mount -t tmpfs vek-e2e-bus /sys/bus; "
         "for entry in " + s + "/bus/*; do if [ \"${entry##*/}\" != usb ]; then ln -s \"$entry\" "
         "\"/sys/bus/${entry##*/}\"; fi; done; mkdir -p /sys/bus/usb/devices";
}

// The folder of the fake USB device in the fake sysfs tree.
std::string usb_device_folder(const std::filesystem::path& scratch, int number) {
  return scratch.string() + "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(number + 1);
}

// Commands that make the USB device's folder with its identity and its device number,
// listed on the USB bus.
std::string usb_device_commands(const std::string& device, int number, int device_number, std::uint16_t vendor_id,
                                std::uint16_t product_id) {
  const std::string bus_port = std::to_string(number + 1);
  std::string commands = "; mkdir -p " + quoted(device);
  const auto write = [&](const std::string& file, const std::string& text) {
    commands += "; echo " + quoted(text) + " > " + quoted(device + "/" + file);
  };
  write("idVendor", hex4(vendor_id));
  write("idProduct", hex4(product_id));
  write("busnum", "1");
  write("devnum", std::to_string(device_number));
  write("manufacturer", "Silicon Labs");
  write("product", "CP2102 USB to UART Bridge Controller");
  write("serial", "000" + bus_port);
  commands += "; ln -s " + quoted(device) + " " + quoted("/sys/bus/usb/devices/1-" + bus_port);
  return commands;
}

// libserialport lists the entries of /sys/class/tty in directory order, which for a tmpfs
// depends on the kernel (newest first on some, oldest first on others). Asked once.
bool tmpfs_lists_newest_first() {
  static const bool newest_first = [] {
    const std::filesystem::path folder = make_scratch_folder();
    const CommandResult listed =
        run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                     "mount -t tmpfs none \"$0\" && touch \"$0/first\" \"$0/second\" && ls -U \"$0\"", folder.string()});
    std::filesystem::remove(folder);
    return listed.output.starts_with("second");
  }();
  return newest_first;
}

}  // namespace

std::optional<std::string> FakeUsbSerialPorts::unavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    if (::geteuid() != 0) {
      return "the end-to-end tests need root: they give vek-config its serial ports in a private mount "
             "namespace (unshare --mount), which CI runs as root";
    }
    for (const char* tool : {"unshare", "nsenter", "mount", "xdotool"}) {
      if (!find_program(tool)) return std::string(tool) + " is not installed (util-linux, xdotool)";
    }
    const std::filesystem::path folder = make_scratch_folder();
    const CommandResult trial =
        run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c", setup_commands(folder)});
    std::filesystem::remove(folder);
    if (trial.exit_status != 0) return "no private mount namespace with fake serial ports here: " + trial.output;
    return std::nullopt;
  }();
  return reason;
}

FakeUsbSerialPorts::FakeUsbSerialPorts() {
  remove_abandoned_scratch_folders();
  scratch_ = make_scratch_folder();
}

FakeUsbSerialPorts::~FakeUsbSerialPorts() {
  std::error_code ignored;
  // Empty out here: the tmpfs on it exists only in the namespace.
  std::filesystem::remove(scratch_, ignored);
}

std::string FakeUsbSerialPorts::add(const std::string& terminal_path, std::uint16_t vendor_id,
                                    std::uint16_t product_id) {
  if (!terminal_path.starts_with("/dev/")) throw std::invalid_argument("not a terminal in /dev: " + terminal_path);
  const int number = static_cast<int>(ports_.size());
  ports_.push_back({number, terminal_path, vendor_id, product_id});
  return "/dev/ttyUSB" + std::to_string(number);
}

std::string FakeUsbSerialPorts::namespace_setup_commands() const { return setup_commands(scratch_); }

std::string FakeUsbSerialPorts::plug_in_commands(const std::vector<std::string>& ports_in_listing_order) {
  std::vector<const Port*> order;
  for (const std::string& wanted : ports_in_listing_order) {
    const auto found = std::find_if(ports_.begin(), ports_.end(), [&](const Port& port) {
      return "/dev/ttyUSB" + std::to_string(port.number) == wanted;
    });
    if (found == ports_.end()) throw std::invalid_argument("not a port of ours: " + wanted);
    order.push_back(&*found);
  }
  if (tmpfs_lists_newest_first()) std::reverse(order.begin(), order.end());

  std::string commands = "set -e";
  for (const Port* port : order) {
    const std::string name = "ttyUSB" + std::to_string(port->number);
    const std::string bus_port = std::to_string(port->number + 1);
    // The USB device, its interface, and the tty under it; libserialport follows the tty's
    // "device" link up to the folder that holds the identifiers.
    const std::string device = usb_device_folder(scratch_, port->number);
    const std::string entry = device + "/1-" + bus_port + ":1.0/" + name + "/tty/" + name;
    // The root hub is device 1.
    commands += usb_device_commands(device, port->number, 2 + pluggings_++, port->vendor_id, port->product_id);
    commands += "; mkdir -p " + quoted(entry);
    commands += "; ln -s " + quoted("../../../" + name) + " " + quoted(entry + "/device");
    commands += "; ln -s " + quoted(scratch_.string() + "/dev/" + port->terminal_path.substr(5)) + " " +
                quoted("/dev/" + name);
    commands += "; ln -s " + quoted(entry) + " " + quoted("/sys/class/tty/" + name);
  }
  return commands;
}

std::string FakeUsbSerialPorts::unplug_commands(const std::string& port) const {
  const auto found = std::find_if(ports_.begin(), ports_.end(), [&](const Port& each) {
    return "/dev/ttyUSB" + std::to_string(each.number) == port;
  });
  if (found == ports_.end()) throw std::invalid_argument("not a port of ours: " + port);
  const std::string name = "ttyUSB" + std::to_string(found->number);
  return "set -e; rm -f " + quoted("/dev/" + name) + " " + quoted("/sys/class/tty/" + name) + " " +
         quoted("/sys/bus/usb/devices/1-" + std::to_string(found->number + 1)) + "; rm -rf " +
         quoted(usb_device_folder(scratch_, found->number));
}

std::string FakeUsbSerialPorts::mount_over_commands() const {
  const std::string s = quoted(scratch_.string());
  // A fresh /dev with the same entries as before, and fresh, empty tty and USB device lists
  // (no port is plugged in yet).
  return "set -e; mount -t tmpfs vek-e2e-dev-again /dev; for entry in " + s + "/dev/* " + s +
         "/dev/.[!.]*; do case \"${entry##*/}\" in " + kMachineSerialPorts + ") continue;; esac; "
         "if [ -e \"$entry\" ] || [ -L \"$entry\" ]; then ln -s \"$entry\" \"/dev/${entry##*/}\"; fi; done; "
         "mount -t tmpfs vek-e2e-tty-again /sys/class/tty; mount -t tmpfs vek-e2e-usb-again /sys/bus/usb/devices";
}

std::string FakeUsbSerialPorts::machine_serial_ports_commands() {
  // A /dev of links to the real one, with the placeholders beside them; the namespace's
  // own setup then sees this /dev as the machine's.
  return "set -e; machine=$(mktemp -d); mount -t tmpfs vek-e2e-machine \"$machine\"; mkdir \"$machine/dev\"; "
         "mount --rbind /dev \"$machine/dev\"; mount -t tmpfs vek-e2e-machine-dev /dev; "
         "for entry in \"$machine\"/dev/* \"$machine\"/dev/.[!.]*; do "
         "if [ -e \"$entry\" ] || [ -L \"$entry\" ]; then ln -s \"$entry\" \"/dev/${entry##*/}\"; fi; done; "
         "for port in ttyUSB0 ttyUSB1 ttyACM0 ttyS0; do rm -f \"/dev/$port\"; echo placeholder > \"/dev/$port\"; done";
}

std::string FakeUsbSerialPorts::virtual_terminals_commands(int count) const {
  // As sysfs has them: links to folders under devices/virtual, which the listing passes over.
  const std::string virtual_ttys = quoted(scratch_.string() + "/devices/virtual/tty");
  return "set -e; i=0; while [ \"$i\" -lt " + std::to_string(count) + " ]; do mkdir -p " + virtual_ttys +
         "/tty$i; ln -s " + virtual_ttys + "/tty$i /sys/class/tty/tty$i; i=$((i + 1)); done";
}

std::string FakeUsbSerialPorts::usb_device_without_port_commands(std::uint16_t vendor_id,
                                                                 std::uint16_t product_id) const {
  // A number no port of ours takes.
  constexpr int kNumber = 90;
  return "set -e" + usb_device_commands(usb_device_folder(scratch_, kNumber), kNumber, 2 + kNumber, vendor_id, product_id);
}

}  // namespace vek::test
