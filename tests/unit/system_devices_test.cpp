// The port listing that discovery asks for twice a second is read again only when a
// watched folder tells of a change: real folders, real inotify, counting listings.
#include "ports/system_devices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/output_capture.hpp"
#include "support/temporary_working_directory.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;

struct CountedListings {
  int ports = 0;
  int usb = 0;
  std::vector<PortInfo> listed{{"/dev/ttyUSB0", true, 0x10C4, 0xEA60}};
  int failures_to_come = 0;  // listings that fail before the next one works

  SystemDevices watching(std::vector<WatchedFolder> essential, std::vector<WatchedFolder> optional = {}) {
    return SystemDevices([this]() -> std::optional<std::vector<PortInfo>> {
                           ++ports;
                           if (failures_to_come > 0) {
                             --failures_to_come;
                             return std::nullopt;
                           }
                           return listed;
                         },
                         [this](std::uint16_t, std::uint16_t) { ++usb; return true; }, std::move(essential),
                         std::move(optional));
  }
};

TEST(SystemDevices, ListsAgainOnlyWhenAWatchedFolderChanged) {
  test::TemporaryWorkingDirectory folder;
  fs::create_directory("dev");
  CountedListings count;
  SystemDevices devices = count.watching({{fs::absolute("dev")}});

  EXPECT_EQ(devices.ports(), count.listed);
  EXPECT_TRUE(devices.usb_device_present(0x10C4, 0xEA60));
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(devices.ports(), count.listed);
    EXPECT_TRUE(devices.usb_device_present(0x10C4, 0xEA60));
  }
  EXPECT_EQ(count.ports, 1) << "nothing changed: the first listing stands";
  EXPECT_EQ(count.usb, 1);

  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"a port appears", [] { std::ofstream("dev/ttyUSB1").flush(); }},
      {"its group changes", [] { fs::permissions("dev/ttyUSB1", fs::perms::group_read, fs::perm_options::add); }},
      {"it goes", [] { fs::remove("dev/ttyUSB1"); }},
      {"a link appears", [] { fs::create_symlink("/dev/null", "dev/ttyACM0"); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const int ports_before = count.ports;
    const int usb_before = count.usb;
    c.change();
    count.listed.push_back({c.what, false, 0, 0});
    EXPECT_EQ(devices.ports(), count.listed) << "the next search sees it";
    EXPECT_TRUE(devices.usb_device_present(0x10C4, 0xEA60));
    EXPECT_EQ(devices.ports(), count.listed);
    EXPECT_EQ(count.ports, ports_before + 1);
    EXPECT_EQ(count.usb, usb_before + 1);
  }
}

// A folder that is not there at first (a USB bus's) is watched from when it appears.
TEST(SystemDevices, AnOptionalFolderIsWatchedFromWhenItAppears) {
  test::TemporaryWorkingDirectory folder;
  fs::create_directory("dev");
  CountedListings count;
  SystemDevices devices = count.watching({{fs::absolute("dev")}}, {{fs::absolute("dev/bus/usb"), true}});
  [[maybe_unused]] auto first = devices.ports();

  fs::create_directories("dev/bus/usb/001");
  [[maybe_unused]] auto after_bus = devices.ports();
  const int listed = count.ports;
  std::ofstream("dev/bus/usb/001/002").flush();  // a USB device, and no port for it
  [[maybe_unused]] auto after_device = devices.ports();
  EXPECT_EQ(count.ports, listed + 1) << "a device on the new bus was seen";
}

TEST(SystemDevices, WithoutAWatchItListsEveryTimeAndSaysSoOnce) {
  test::OutputCapture errors(DiagnosticStream::error);
  CountedListings count;
  SystemDevices devices = count.watching({{"/nonexistent-vek-folder"}});
  for (int round = 0; round < 3; ++round) {
    [[maybe_unused]] auto ports = devices.ports();
    EXPECT_TRUE(devices.usb_device_present(0x10C4, 0xEA60));
  }
  EXPECT_EQ(count.ports, 3);
  EXPECT_EQ(count.usb, 3);
  ASSERT_EQ(errors.lines().size(), 1u) << errors.text();
  EXPECT_EQ(errors.lines()[0],
            sentence(Sentence::cannot_watch_ports, {{"reason", "/nonexistent-vek-folder: No such file or directory"}}));
}

TEST(SystemDevices, AListingThatFailedIsTriedAgainWithTheNextSearch) {
  test::TemporaryWorkingDirectory folder;
  fs::create_directory("dev");
  CountedListings count;
  count.failures_to_come = 1;
  SystemDevices devices = count.watching({{fs::absolute("dev")}});
  EXPECT_TRUE(devices.ports().empty());
  EXPECT_EQ(devices.ports(), count.listed) << "nothing changed, and still it was listed again";
  EXPECT_EQ(devices.ports(), count.listed);
  EXPECT_EQ(count.ports, 2) << "the working listing is kept";
}

// The watch on /dev is lost when the folder is mounted over or goes (containers, live
// systems). The search never goes blind: a replaced folder is watched again at once; while
// one is not there, every search lists, said once on standard error, until it is back.
TEST(SystemDevices, AWatchedFolderThatIsReplacedOrGoesIsWatchedAgain) {
  test::TemporaryWorkingDirectory folder;
  fs::create_directory("dev");
  test::OutputCapture errors(DiagnosticStream::error);
  CountedListings count;
  SystemDevices devices = count.watching({{fs::absolute("dev")}});
  [[maybe_unused]] auto first = devices.ports();

  // Replaced under its path: the old watch would see nothing of the new folder.
  fs::rename("dev", "dev-old");
  fs::create_directory("dev");
  [[maybe_unused]] auto replaced = devices.ports();
  int listed = count.ports;
  [[maybe_unused]] auto quiet = devices.ports();
  EXPECT_EQ(count.ports, listed) << "watching the new folder, quiet again";
  std::ofstream("dev/ttyUSB3").flush();
  [[maybe_unused]] auto appeared = devices.ports();
  EXPECT_EQ(count.ports, listed + 1) << "a port in the new folder is seen";

  // Gone: every search lists until it is back, and one line says so.
  fs::remove_all("dev");
  for (int round = 0; round < 3; ++round) [[maybe_unused]] auto blind = devices.ports();
  EXPECT_EQ(count.ports, listed + 4);
  fs::create_directory("dev");
  [[maybe_unused]] auto back = devices.ports();
  listed = count.ports;
  [[maybe_unused]] auto quiet_again = devices.ports();
  EXPECT_EQ(count.ports, listed) << "watched again once it was back";
  std::ofstream("dev/ttyUSB4").flush();
  [[maybe_unused]] auto seen = devices.ports();
  EXPECT_EQ(count.ports, listed + 1);
  ASSERT_EQ(errors.lines().size(), 1u) << errors.text();
  const std::string_view said = english_sentence(Sentence::cannot_watch_ports);
  EXPECT_TRUE(errors.lines()[0].starts_with(said.substr(0, said.find('{')))) << errors.text();
}

// A watch whose kernel queue overflowed has lost notices, any of which may have been a
// port: the next search lists again. The queue is made to hold nothing at all, so the
// overflow is all the kernel has to say (setting the queue's size takes root).
class InotifyQueueOfSize {
 public:
  explicit InotifyQueueOfSize(int size) {
    std::ifstream(kSetting) >> earlier_;
    if (earlier_.empty()) return;
    std::ofstream(kSetting) << size;
    std::string now;
    std::ifstream(kSetting) >> now;
    set_ = now == std::to_string(size);
  }
  ~InotifyQueueOfSize() {
    if (set_) std::ofstream(kSetting) << earlier_;
  }
  bool set() const { return set_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/inotify/max_queued_events";
  std::string earlier_;
  bool set_ = false;
};

TEST(SystemDevices, AnOverflowedWatchListsAgain) {
  test::TemporaryWorkingDirectory folder;
  fs::create_directory("dev");
  CountedListings count;
  SystemDevices devices = count.watching({{fs::absolute("dev")}});
  {
    // A watch takes its queue's size when it is made: at the first search.
    const InotifyQueueOfSize nothing(0);
    if (!nothing.set()) GTEST_SKIP() << "the size of inotify's queue can be set only by root";
    [[maybe_unused]] auto first = devices.ports();
  }
  [[maybe_unused]] auto quiet = devices.ports();
  ASSERT_EQ(count.ports, 1);
  std::ofstream("dev/ttyUSB5").flush();
  [[maybe_unused]] auto overflowed = devices.ports();
  EXPECT_EQ(count.ports, 2) << "the overflow said the ports may have changed";
}

}  // namespace
}  // namespace vek
