// Sends a device event as udev's daemon would, to whoever listens through libudev in this
// network namespace (Chromium's list of serial ports): a netlink message of udev's own kind
// to its multicast group, with the properties given as KEY=VALUE.
//   vek_send_uevent ACTION=add DEVPATH=... SUBSYSTEM=tty MAJOR=136 MINOR=3 ...
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// libudev's message header: its name, a magic number (big-endian), then its own sizes and
// offsets (little-endian, as the host writes them) and the filter's hashes, unused here.
struct UdevHeader {
  char prefix[8] = "libudev";
  std::uint32_t magic = htonl(0xfeedcafe);
  std::uint32_t header_size = sizeof(UdevHeader);
  std::uint32_t properties_off = sizeof(UdevHeader);
  std::uint32_t properties_len = 0;
  std::uint32_t filter_subsystem_hash = 0;
  std::uint32_t filter_devtype_hash = 0;
  std::uint32_t filter_tag_bloom_hi = 0;
  std::uint32_t filter_tag_bloom_lo = 0;
};
static_assert(sizeof(UdevHeader) == 40);

// udev's multicast group of processed events, which libudev's monitors join.
constexpr std::uint32_t kUdevGroup = 2;

}  // namespace

int main(int argc, char** argv) {
  std::string properties;
  for (int i = 1; i < argc; ++i) properties += std::string(argv[i]) + '\0';
  UdevHeader header;
  header.properties_len = static_cast<std::uint32_t>(properties.size());
  std::vector<char> message(sizeof header + properties.size());
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + sizeof header, properties.data(), properties.size());

  const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (socket < 0) {
    std::perror("vek_send_uevent: socket");
    return 1;
  }
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  to.nl_groups = kUdevGroup;
  const ssize_t sent = ::sendto(socket, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(socket);
  if (sent != static_cast<ssize_t>(message.size())) {
    std::perror("vek_send_uevent: sendto");
    return 1;
  }
  return 0;
}
