/*
 * Exercises reading a firmware image in chunks and choosing an image from the firmware folder,
 * using real files. Tests that touch files first enter a temporary working directory, so relative
 * paths such as "image.bin" and "firmware/..." resolve inside it. The reading tests open an image,
 * call next_chunk repeatedly and compare path, total and position after successes and failures
 * alike: a failed open or chunk must leave all three as they were. The search tests fill the
 * firmware folder and check both the returned path and, in some, what is printed on standard
 * output.
 */
#include "device/firmware_file.hpp"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "device/firmware_search.hpp"
#include "support/descriptors.hpp"
#include "support/firmware_images.hpp"
#include "support/output_capture.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;
using test::TemporaryWorkingDirectory;

// The range is half open: slice(bytes, 1024, 2048) gives the 1024 bytes of the second chunk.
// Nothing is checked, so from <= to <= bytes.size() must hold.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(FirmwareFile, ReadsTheImageInChunksOfAtMost1024Bytes) {
  TemporaryWorkingDirectory folder;
  const struct {
    std::size_t size;
    std::vector<std::size_t> chunks;
  } cases[] = {
      {0, {}},
      {1, {1}},
      {1023, {1023}},
      {1024, {1024}},
      {1025, {1024, 1}},
      {2048, {1024, 1024}},
      {300000, {}},  // filled in below: 292 full chunks and 992 bytes
  };
  // Each case is copied, not referenced, because the largest one gets its chunk list inside the
  // loop and the array is const.
  for (auto c : cases) {
    if (c.size == 300000) {
      c.chunks.assign(292, 1024);
      // 292 * 1024 = 299008, which leaves a last chunk of 992 bytes.
      c.chunks.push_back(300000 - 292 * 1024);
    }
    const auto bytes = test::write_image("image.bin", c.size, static_cast<std::uint32_t>(c.size));
    FirmwareFile image;
    ASSERT_TRUE(image.open("image.bin")) << c.size;
    EXPECT_EQ(image.path, "image.bin");
    EXPECT_EQ(image.total, c.size);
    EXPECT_EQ(image.position, 0u);

    std::vector<std::uint8_t> read;
    for (std::size_t expected : c.chunks) {
      const auto chunk = image.next_chunk();
      ASSERT_TRUE(chunk) << c.size;
      ASSERT_EQ(chunk->size(), expected) << c.size;
      read.insert(read.end(), chunk->begin(), chunk->end());
      // The position counts the bytes handed out so far, so for 1025 bytes it goes 1024, then
      // 1025.
      EXPECT_EQ(image.position, read.size());
    }
    EXPECT_EQ(read, bytes) << c.size;
    // Once everything was read the chunks are empty and the position stays at the total.
    for (int again = 0; again < 2; ++again) {
      const auto chunk = image.next_chunk();
      // The end of the image is a success with an empty chunk; a false result is kept for a read
      // that failed.
      ASSERT_TRUE(chunk);
      EXPECT_TRUE(chunk->empty());
      EXPECT_EQ(image.position, c.size);
    }
  }
}

// A FirmwareFile that never opened anything behaves like one at its end: position and total are
// both 0.
TEST(FirmwareFile, WithNoImageOpenChunksAreEmpty) {
  FirmwareFile image;
  const auto chunk = image.next_chunk();
  ASSERT_TRUE(chunk);
  EXPECT_TRUE(chunk->empty());
  EXPECT_EQ(image.position, 0u);
  EXPECT_EQ(image.total, 0u);
}

TEST(FirmwareFile, AFailedOpenLeavesTheOpenImageAsItWas) {
  TemporaryWorkingDirectory folder;
  const auto bytes = test::write_image("a.bin", 3000);
  fs::create_directory("folder.bin");
  FirmwareFile image;
  ASSERT_TRUE(image.open("a.bin"));
  // Moves the position off zero, so that a failed open which rewound the image would show below.
  ASSERT_EQ(image.next_chunk().value().size(), 1024u);

  for (const char* path : {"missing.bin", "folder.bin", ""}) {
    EXPECT_FALSE(image.open(path)) << path;
    EXPECT_EQ(image.path, "a.bin");
    EXPECT_EQ(image.total, 3000u);
    EXPECT_EQ(image.position, 1024u);
  }
  // The image still reads on where it was.
  EXPECT_EQ(image.next_chunk().value(), slice(bytes, 1024, 2048));
}

TEST(FirmwareFile, OpeningAnotherImageClosesThePreviousAndStartsAtZero) {
  TemporaryWorkingDirectory folder;
  test::write_image("a.bin", 3000, 1);
  const auto b = test::write_image("b.bin", 1500, 2);
  FirmwareFile image;
  ASSERT_TRUE(image.open("a.bin"));
  ASSERT_TRUE(image.next_chunk());
  // Shows that the descriptor count does see the open image; without this the zero after the
  // switch would prove nothing.
  EXPECT_EQ(test::descriptors_open_on("a.bin"), 1u);

  ASSERT_TRUE(image.open("b.bin"));
  EXPECT_EQ(test::descriptors_open_on("a.bin"), 0u);
  EXPECT_EQ(image.path, "b.bin");
  EXPECT_EQ(image.total, 1500u);
  EXPECT_EQ(image.position, 0u);
  EXPECT_EQ(image.next_chunk().value(), slice(b, 0, 1024));

  // Opening the same image again restarts it too.
  ASSERT_TRUE(image.open("b.bin"));
  EXPECT_EQ(image.position, 0u);
  EXPECT_EQ(image.next_chunk().value(), slice(b, 0, 1024));
}

// The total must fit in 32 bits, so the largest image allowed is 4294967295 bytes, one less than 4
// GiB.
TEST(FirmwareFile, ImagesFromFourGibibytesOnAreRefused) {
  TemporaryWorkingDirectory folder;
  const std::uint64_t four_gib = std::uint64_t{1} << 32;
  FirmwareFile image;
  {
    // resize_file needs an existing file, so an empty one is created first.
    std::ofstream("largest.bin").flush();
    fs::resize_file("largest.bin", four_gib - 1);  // sparse: takes no room
    ASSERT_TRUE(image.open("largest.bin"));
    EXPECT_EQ(image.total, std::numeric_limits<std::uint32_t>::max());
    // The bytes added by growing the file read as zeros.
    EXPECT_EQ(image.next_chunk().value(), std::vector<std::uint8_t>(1024, 0));
  }
  // Narrowed to 32 bits these sizes would become 0 and 1 and pass for tiny images, so the size has
  // to be checked before it is narrowed.
  for (std::uint64_t size : {four_gib, four_gib + 1}) {
    std::ofstream("too_large.bin").flush();
    fs::resize_file("too_large.bin", size);
    const auto opened = image.open("too_large.bin");
    ASSERT_FALSE(opened) << size;
    EXPECT_EQ(opened.error(), std::errc::file_too_large) << size;
    EXPECT_EQ(image.path, "largest.bin");
  }
}

TEST(FirmwareFile, AShortenedFileFailsTheChunkAndKeepsThePosition) {
  TemporaryWorkingDirectory folder;
  const auto bytes = test::write_image("image.bin", 3000);
  FirmwareFile image;
  ASSERT_TRUE(image.open("image.bin"));
  ASSERT_EQ(image.next_chunk().value(), slice(bytes, 0, 1024));

  // From position 1024 only 476 bytes remain, fewer than the 1024 that the total of 3000 promises
  // for this chunk.
  fs::resize_file("image.bin", 1500);
  // The second try shows that the first failure did not use up the 476 bytes that were there.
  for (int again = 0; again < 2; ++again) {
    EXPECT_FALSE(image.next_chunk());
    EXPECT_EQ(image.position, 1024u);
    EXPECT_EQ(image.total, 3000u);
  }

  // Put back, the image reads on from the failed chunk, not from where the short read stopped.
  test::write_image("image.bin", 3000);
  EXPECT_EQ(image.next_chunk().value(), slice(bytes, 1024, 2048));
  // The last chunk holds the remaining 952 bytes.
  EXPECT_EQ(image.next_chunk().value(), slice(bytes, 2048, 3000));
}

// Three situations in turn: no entry called firmware, a plain file of that name, and an empty
// folder. One capture spans them all, so none may print anything.
TEST(FindFirmwareFile, NoneWithoutAFolderToList) {
  TemporaryWorkingDirectory folder;
  test::OutputCapture output(DiagnosticStream::output);
  EXPECT_EQ(find_firmware_file(), std::nullopt);
  std::ofstream("firmware") << "a file, not a folder";
  EXPECT_EQ(find_firmware_file(), std::nullopt);
  fs::remove("firmware");
  fs::create_directory("firmware");
  EXPECT_EQ(find_firmware_file(), std::nullopt);
  EXPECT_EQ(output.text(), "");
}

TEST(FindFirmwareFile, MatchesThePrefixAndSuffixExactly) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"wifi_vek.bin", true},
      {"wifi_vek_2.1.0.bin", true},
      {"wifi_vek..bin", true},
      {"WIFI_VEK.bin", false},
      {"wifi_vek.BIN", false},
      {"Wifi_vek_1.bin", false},
      {"xwifi_vek.bin", false},
      {" wifi_vek.bin", false},
      {"wifi_vek.bin.old", false},
      {"wifi_vek.bi", false},
      {"wifi_ve.bin", false},
      {"wifi_vek", false},
      {".bin", false},
      {"wifi_vek\xff.bin", false},  // not valid text
  };
  for (const auto& c : cases) {
    // A new directory for each name keeps an earlier match from being found in place of the name
    // under test.
    TemporaryWorkingDirectory folder;
    test::write_image(fs::path("firmware") / c.name, 10);
    test::OutputCapture output(DiagnosticStream::output);
    const auto found = find_firmware_file();
    if (c.matches) {
      const std::string expected = std::string("firmware/") + c.name;
      EXPECT_EQ(found, expected) << c.name;
      // A match is printed once, as the same relative path that is returned.
      EXPECT_EQ(output.text(), expected + "\n") << c.name;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.name;
      EXPECT_EQ(output.text(), "") << c.name;
    }
  }
}

// A folder with a matching name is still returned; refusing it is left to FirmwareFile::open.
TEST(FindFirmwareFile, TheEntryKindIsNotExamined) {
  TemporaryWorkingDirectory folder;
  fs::create_directories("firmware/wifi_vek_folder.bin");
  EXPECT_EQ(find_firmware_file(), "firmware/wifi_vek_folder.bin");
}

// The names of the folder's entries as the operating system lists them.
std::vector<std::string> listing_order(const char* folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder), ::closedir);
  while (const dirent* entry = ::readdir(dir.get())) {
    // The name is copied because the next readdir call may overwrite the entry.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// The system lists entries in no promised order, so the expected name is worked out at run time
// rather than written down as the alphabetically first.
TEST(FindFirmwareFile, TakesTheFirstMatchInListingOrder) {
  TemporaryWorkingDirectory folder;
  for (const char* name : {"readme.txt", "wifi_vek_a.bin", "wifi_vek_b.bin", "wifi_vek_c.bin", "WIFI_VEK_d.bin",
                           "wifi_vek_e.bin"}) {
    test::write_image(fs::path("firmware") / name, 10);
  }
  std::string first_match;
  for (const std::string& name : listing_order("firmware")) {
    // The prefix alone is enough here, since every name above that starts with it also ends in
    // .bin.
    if (name.starts_with("wifi_vek")) {
      first_match = name;
      break;
    }
  }
  ASSERT_FALSE(first_match.empty());
  EXPECT_EQ(find_firmware_file(), "firmware/" + first_match);
}

}  // namespace
}  // namespace vek
