/*
 * Gives a terminal a second name through a symbolic link, tried first in /dev and then in a fresh
 * private folder. The name in /dev ends in the process id, which lets a later run read the id back
 * and remove the link once that process has ended. The object that create returns owns the link,
 * and the folder if there is one, until its destructor removes them.
 */
#include "demo/demo_port_name.hpp"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace vek::demo {

namespace {

constexpr std::string_view kDeviceLinkPrefix = "ttyUSB-demo-";

std::optional<pid_t> owner_of(std::string_view link_name) {
  if (!link_name.starts_with(kDeviceLinkPrefix)) return std::nullopt;
  const std::string_view digits = link_name.substr(kDeviceLinkPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The id must fill the whole rest of the name: "ttyUSB-demo-412" gives 412, "ttyUSB-demo-412x"
  // gives none. Zero and negative numbers are refused because kill takes them for process groups.
  if (error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Signal 0 delivers nothing and only checks the target. Another user's process fails with EPERM,
// which still means it is running.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void remove_abandoned_demo_links(const std::filesystem::path& device_folder) {
  std::error_code error;
  // A folder that cannot be opened gives an empty range.
  for (const auto& entry : std::filesystem::directory_iterator(device_folder, error)) {
    const auto owner = owner_of(entry.path().filename().string());
    // Only our own kind of name, only links, and only once their demo has ended.
    if (!owner || !entry.is_symlink(error) || !process_gone(*owner)) continue;
    std::filesystem::remove(entry.path(), error);
  }
}

Result<std::unique_ptr<DemoPortName>> DemoPortName::create(const std::string& terminal_path) {
  std::error_code error;
  const std::filesystem::path device_link = "/dev/" + std::string(kDeviceLinkPrefix) + std::to_string(::getpid());
  std::filesystem::create_symlink(terminal_path, device_link, error);
  if (!error) return std::unique_ptr<DemoPortName>(new DemoPortName(device_link, {}));

  std::string folder = (std::filesystem::temp_directory_path(error) / "vek-demo-XXXXXX").string();
  // mkdtemp replaces the X's inside `folder` itself, which then holds the real name.
  if (error || ::mkdtemp(folder.data()) == nullptr) {
    return failure(system_error(errno, "cannot make a folder for the simulated VEK's port name"));
  }
  const std::filesystem::path private_link = std::filesystem::path(folder) / "cu.SLAB_USBtoUART";
  std::filesystem::create_symlink(terminal_path, private_link, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);
    return failure(Error(error, "cannot name the simulated VEK's port: " + error.message()));
  }
  return std::unique_ptr<DemoPortName>(new DemoPortName(private_link, folder));
}

// name_ is built from link_, not from the moved-from parameter, so link_ must stay declared before
// it.
DemoPortName::DemoPortName(std::filesystem::path link, std::filesystem::path private_folder)
    : link_(std::move(link)), private_folder_(std::move(private_folder)), name_(link_.string()) {}

DemoPortName::~DemoPortName() {
  std::error_code ignored;
  std::filesystem::remove(link_, ignored);
  // The link goes first, since remove takes only an empty folder.
  if (!private_folder_.empty()) std::filesystem::remove(private_folder_, ignored);
}

}  // namespace vek::demo
