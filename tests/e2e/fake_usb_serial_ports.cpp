#include "fake_usb_serial_ports.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "command_runner.hpp"

namespace vek::test {

namespace {

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path);
  file << text << '\n';
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// libserialport lists the entries of /sys/class/tty in directory order, which for a tmpfs
// depends on the kernel (newest first on some, oldest first on others). Asked once.
bool tmpfs_lists_newest_first() {
  static const bool newest_first = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "vek-order-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return true;
    const CommandResult listed =
        run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                     "mount -t tmpfs none \"$0\" && touch \"$0/first\" \"$0/second\" && ls -U \"$0\"", folder});
    std::filesystem::remove(folder);
    return listed.output.starts_with("second");
  }();
  return newest_first;
}

constexpr std::string_view kTreePrefix = "vek-sysfs-";
constexpr char kPlaceholderList[] = "placeholders";

// What a test run that was killed before its destructors ran left behind: its tree (named
// after its process) and the placeholders in /dev that the tree lists.
void remove_abandoned_runs() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kTreePrefix)) continue;
    const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + kTreePrefix.size()));
    if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::ifstream list(entry.path() / kPlaceholderList);
    for (std::string port; std::getline(list, port);) {
      const std::filesystem::path placeholder = "/dev/" + port;
      // Only what a placeholder looks like: a real port is a character device.
      if (port.starts_with("ttyUSB") && std::filesystem::is_regular_file(placeholder, error) &&
          std::filesystem::file_size(placeholder, error) == 0) {
        std::filesystem::remove(placeholder, error);
      }
    }
    std::filesystem::remove_all(entry.path(), error);
  }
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
    const CommandResult trial =
        run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /sys/class/tty"});
    if (trial.exit_status != 0) return "no private mount namespace with a tmpfs over /sys/class/tty here: " + trial.output;
    return std::nullopt;
  }();
  return reason;
}

FakeUsbSerialPorts::FakeUsbSerialPorts() {
  remove_abandoned_runs();
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(kTreePrefix) + std::to_string(::getpid()) + "-XXXXXX"))
          .string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  tree_ = folder;
}

FakeUsbSerialPorts::~FakeUsbSerialPorts() {
  std::error_code ignored;
  // Unlinking a file that is a mount point in another namespace detaches the mount there.
  for (const Port& port : ports_) std::filesystem::remove("/dev/" + port.name, ignored);
  std::filesystem::remove_all(tree_, ignored);
}

std::string FakeUsbSerialPorts::add(const std::string& terminal_path, std::uint16_t vendor_id,
                                    std::uint16_t product_id) {
  // Numbers far above what the kernel hands out, and a free one: several runs may share
  // the machine.
  const int bus_port = static_cast<int>(ports_.size()) + 1;
  std::string name;
  for (int number = 1000 + (::getpid() % 8000) * 4;; ++number) {
    name = "ttyUSB" + std::to_string(number);
    const int placeholder = ::open(("/dev/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder >= 0) {
      ::close(placeholder);
      break;
    }
    if (errno != EEXIST) throw std::runtime_error("cannot create /dev/" + name);
  }
  std::ofstream(tree_ / kPlaceholderList, std::ios::app) << name << '\n';

  // The USB device's folder, its interface, and the tty under it. libserialport follows
  // the entry's "device" link up to the folder holding the identifiers.
  const std::filesystem::path device =
      tree_ / "devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(bus_port));
  const std::filesystem::path interface = device / ("1-" + std::to_string(bus_port) + ":1.0") / name;
  const std::filesystem::path entry = interface / "tty" / name;
  std::filesystem::create_directories(entry);
  write_file(device / "idVendor", hex4(vendor_id));
  write_file(device / "idProduct", hex4(product_id));
  write_file(device / "busnum", "1");
  write_file(device / "devnum", std::to_string(bus_port + 1));
  write_file(device / "manufacturer", "Silicon Labs");
  write_file(device / "product", "CP2102 USB to UART Bridge Controller");
  write_file(device / "serial", "000" + std::to_string(bus_port));
  std::filesystem::create_symlink("../../../" + name, entry / "device");

  ports_.push_back({name, terminal_path, entry});
  return "/dev/" + name;
}

std::string FakeUsbSerialPorts::plug_in_commands(const std::vector<std::string>& ports_in_listing_order) const {
  std::vector<const Port*> order;
  for (const std::string& wanted : ports_in_listing_order) {
    const auto found = std::find_if(ports_.begin(), ports_.end(), [&](const Port& port) { return "/dev/" + port.name == wanted; });
    if (found == ports_.end()) throw std::invalid_argument("not a port of ours: " + wanted);
    order.push_back(&*found);
  }
  if (tmpfs_lists_newest_first()) std::reverse(order.begin(), order.end());
  std::string commands = "set -e";
  for (const Port* port : order) {
    commands += "; mount --bind " + quoted(port->terminal_path) + " " + quoted("/dev/" + port->name);
    commands += "; ln -s " + quoted(port->sysfs_entry.string()) + " " + quoted("/sys/class/tty/" + port->name);
  }
  return commands;
}

std::string FakeUsbSerialPorts::empty_port_list_commands() { return "mount -t tmpfs vek-e2e /sys/class/tty"; }

}  // namespace vek::test
