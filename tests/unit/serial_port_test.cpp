/*
 * Exercises the serial port code over pseudo-terminal pairs, with the test playing the device at
 * the master end and the port opened by the slave's path. Bytes written to the master wait in the
 * terminal until the port reads them, so most tests write first and read afterwards. Where the
 * timing or the amount of data matters, a second thread plays the device and is joined before its
 * results are compared. Each test opens its own pair, so no line state passes from one to the
 * next.
 */
#include "link/serial_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sim/pty_pair.hpp"
#include "support/bytes.hpp"
#include "support/output_capture.hpp"

namespace vek {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using Clock = std::chrono::steady_clock;

// Returns null after recording a non-fatal failure, since the fatal ASSERT macros cannot be used
// in a function that returns a value. Callers check the pointer before they use it.
std::unique_ptr<SerialPort> open_or_fail(const std::string& name) {
  auto opened = open_serial_port(name);
  if (!opened) {
    ADD_FAILURE() << "open " << name << ": " << opened.error().message();
    return nullptr;
  }
  return std::move(*opened);
}

// A port that does open is closed again on return, and "opened" equals none of the expected texts,
// so an unexpected success fails the comparison.
std::string open_error(const std::string& name) {
  auto opened = open_serial_port(name);
  return opened ? "opened" : opened.error().message();
}

// A fatal failure here, a short write included, ends only this helper; the calling test goes on.
void write_master(const sim::PtyPair& pty, const Bytes& bytes) {
  ASSERT_EQ(::write(pty.master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(SerialPort, SetsRaw115200EightNoneOneWithoutFlowControl) {
  auto pty = *sim::open_pty_pair();
  // Start from cooked settings so that the port has something to change.
  termios cooked{};
  // Line settings belong to the terminal, not to a descriptor, so the test's own slave descriptor
  // can set them before the open and read back afterwards what the port made of them.
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_iflag |= IXON | IXOFF;
  cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
  ::cfsetspeed(&cooked, B9600);
  ASSERT_EQ(::tcsetattr(pty.slave.get(), TCSANOW, &cooked), 0);

  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  termios line{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &line), 0);
  EXPECT_EQ(::cfgetispeed(&line), B115200);
  EXPECT_EQ(::cfgetospeed(&line), B115200);
  // CSIZE masks a field of several bits, so its value is compared whole: a nonzero test would also
  // accept CS7.
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

TEST(SerialPort, OpenFailuresCarryTheSystemsText) {
  auto pty = *sim::open_pty_pair();
  char file_template[] = "/tmp/vek-not-a-port-XXXXXX";
  // mkstemp replaces the X characters in place, so the array must be writable and holds the real
  // file name from here on. A regular file can be opened but refuses terminal requests, which
  // gives the ioctl text below.
  const int file = ::mkstemp(file_template);
  ASSERT_GE(file, 0);
  ::close(file);
  // The last name passes the length 2 explicitly, because a string made from the bare literal
  // would end at its leading NUL and append nothing.
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"/dev/vek-no-such-port", "No such file or directory"},
      {"", "No such file or directory"},
      {file_template, "Inappropriate ioctl for device"},
      // Cut at the NUL the name would be a real port; it must not be opened.
      {pty.slave_path + std::string("\0x", 2), "Invalid argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_error(c.name), c.text) << c.name;
  ::unlink(file_template);
  EXPECT_TRUE(open_or_fail(pty.slave_path)) << "the NUL case must not have taken the port";
}

TEST(SerialPort, ReadReturnsWhatTheLineHasAtOnceAndTimesOutOnNothing) {
  auto pty = *sim::open_pty_pair();
  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  Bytes buffer(8);

  const auto nothing_start = Clock::now();
  auto nothing = port->read(buffer);
  const auto nothing_time = Clock::now() - nothing_start;
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), LinkError::timed_out);
  EXPECT_EQ(nothing.error().message(), "Operation timed out");

  // Less than the buffer holds comes back without waiting out the time-out for more.
  write_master(pty, {1, 2, 3});
  const auto partial_start = Clock::now();
  auto partial = port->read(buffer);
  const auto partial_time = Clock::now() - partial_start;
  ASSERT_EQ(partial.value(), 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{1, 2, 3}));
  // The empty read above is the yardstick, so the test needs no fixed time-out: had that read
  // taken 300 ms, this one would have to end within 100 ms.
  EXPECT_LT(partial_time * 3, nothing_time);

  // More than it holds: the rest waits for the next read.
  write_master(pty, {4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Nine bytes meet a buffer of eight, so the reads return 8 and then 1.
  ASSERT_EQ(port->read(buffer).value(), 8u);
  EXPECT_EQ(buffer, (Bytes{4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(port->read(buffer).value(), 1u);
  EXPECT_EQ(buffer[0], 12);
}

// A worker that was let go may still be closing its port when the search asks it again:
// this program's own open is not repeated, and is nobody else's refusal.
TEST(SerialPort, APortThisProgramStillHasOpenIsNotOpenedAgain) {
  auto pty = *sim::open_pty_pair();
  auto first = open_or_fail(pty.slave_path);
  ASSERT_TRUE(first);
  auto again = open_serial_port(pty.slave_path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), LinkError::port_closing);
  first.reset();
  EXPECT_TRUE(open_serial_port(pty.slave_path)) << "free once closed";
}

TEST(SerialPort, ReadExactCollectsPiecesAndFailsWithTheFirstError) {
  auto pty = *sim::open_pty_pair();
  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  std::thread device([&] {
    for (std::uint8_t piece = 0; piece < 3; ++piece) {
      std::this_thread::sleep_for(30ms);
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(piece * 2), static_cast<std::uint8_t>(piece * 2 + 1)};
      EXPECT_EQ(::write(pty.master.get(), bytes, 2), 2);
    }
  });
  Bytes six(6);
  // Not a fatal check: returning before the join would destroy a running thread object, which
  // terminates the program.
  EXPECT_TRUE(read_exact(*port, six));
  device.join();
  EXPECT_EQ(six, (Bytes{0, 1, 2, 3, 4, 5}));

  // One byte of the two wanted arrives; the short result is reported as a time-out, not as a
  // success.
  write_master(pty, {9});
  Bytes two(2);
  auto read = read_exact(*port, two);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), LinkError::timed_out);
}

TEST(SerialPort, ReadFailsAtOnceWithAnOtherErrorWhenTheLineIsGone) {
  auto pty = *sim::open_pty_pair();
  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  pty.master.reset();  // the device is unplugged
  auto ready = port->wait_readable(-1, 5s);
  ASSERT_TRUE(ready);
  // A hang-up counts as readable, so a waiting caller goes on to read and meets the error there.
  EXPECT_TRUE(ready->port);
  Bytes buffer(2);
  auto result = port->read(buffer);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error(), LinkError::timed_out);
  EXPECT_FALSE(result.error().message().empty());
  EXPECT_FALSE(port->write_all(Bytes{1, 2, 3}));
}

TEST(SerialPort, WriteAllPutsALargeFrameOnTheLineWholeAndInOrder) {
  auto pty = *sim::open_pty_pair();
  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  // Far more than the terminal buffers, read slowly, so that writes come back short.
  Bytes frame(256 * 1024);
  // The second term keeps the pattern from repeating every 256 bytes, so lost or swapped blocks
  // show: byte 0 is 0, and byte 256 is 1792 + 1, which is 1 modulo 256.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  Bytes received;
  std::thread device([&] {
    std::uint8_t chunk[1000];
    while (received.size() < frame.size()) {
      pollfd entry{pty.master.get(), POLLIN, 0};
      // If the writer gives up early, the thread stops after five quiet seconds instead of hanging
      // the join, and the comparison then fails.
      if (::poll(&entry, 1, 5000) != 1) break;
      const ssize_t got = ::read(pty.master.get(), chunk, sizeof chunk);
      if (got > 0) received.insert(received.end(), chunk, chunk + got);
      std::this_thread::sleep_for(100us);
    }
  });
  EXPECT_TRUE(port->write_all(frame));
  device.join();
  EXPECT_EQ(received, frame);
}

TEST(SerialPort, WaitReadableTellsThePortFromTheExtraDescriptorAndConsumesNothing) {
  auto pty = *sim::open_pty_pair();
  auto port = open_or_fail(pty.slave_path);
  ASSERT_TRUE(port);
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  ASSERT_TRUE(wake);

  // A wait that runs out is still a success, with both flags false.
  auto idle = *(port->wait_readable(wake.get(), 20ms));
  EXPECT_FALSE(idle.port);
  EXPECT_FALSE(idle.extra);

  const std::uint64_t one = 1;
  ASSERT_EQ(::write(wake.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  auto woken = *(port->wait_readable(wake.get(), 5s));
  EXPECT_FALSE(woken.port);
  EXPECT_TRUE(woken.extra);
  // The eventfd stays readable until its counter is read, so this wait ends without another write.
  auto ignored_port = *(port->wait_readable(wake.get(), 5s, false));
  EXPECT_TRUE(ignored_port.extra);

  std::uint64_t count = 0;
  // Reading resets the counter to zero; otherwise the next wait would report the extra descriptor
  // too.
  ASSERT_EQ(::read(wake.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  write_master(pty, {0x42});
  auto input = *(port->wait_readable(wake.get(), 5s));
  EXPECT_TRUE(input.port);
  EXPECT_FALSE(input.extra);
  // Not watching the port: the waiting byte does not end the wait.
  auto unwatched = *(port->wait_readable(wake.get(), 20ms, false));
  EXPECT_FALSE(unwatched.port);
  Bytes one_byte(1);
  // The byte has been through two waits and is still there to read.
  ASSERT_EQ(port->read(one_byte).value(), 1u);
  EXPECT_EQ(one_byte[0], 0x42);
}

}  // namespace
}  // namespace vek
