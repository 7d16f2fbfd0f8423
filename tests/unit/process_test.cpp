/*
 * Checks what becomes of a process's standard streams when it starts and ends: a pipe nobody
 * reads, a closed standard output, streams already open, and text still buffered at exit. Each
 * child reports through its exit status. In the first three cases 7 means it ran to its end and a
 * lower number names the check that failed.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/diagnostics.hpp"

namespace vek {
namespace {

// Each case runs in a child process: it changes the process's standard streams.

TEST(PrepareStandardStreamsDeathTest, ALogLineToAPipeWithoutReaderIsDroppedNotFatal) {
  // With the read end closed and SIGPIPE at its default action, a plain write would kill the child
  // by signal, and ExitedWithCode(7) would not match.
  EXPECT_EXIT(
      {
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(2);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        std::signal(SIGPIPE, SIG_DFL);
        prepare_standard_streams();
        log_line("port=-");
        log_line("port=-");
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST(PrepareStandardStreamsDeathTest, AClosedStandardOutputIsNotTakenByTheNextOpenedFile) {
  // open() hands out the lowest free descriptor, so a descriptor 1 left closed would become the
  // port, and log lines would be written to the device.
  EXPECT_EXIT(
      {
        ::close(STDOUT_FILENO);
        prepare_standard_streams();
        if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) std::_Exit(2);  // reopened
        const int file = ::open("/dev/zero", O_RDONLY);  // stands for the serial port
        if (file == STDOUT_FILENO) std::_Exit(3);
        log_line("Connect to /dev/ttyUSB0");  // goes nowhere, harmlessly
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST(PrepareStandardStreamsDeathTest, OpenStreamsAreLeftAsTheyAre) {
  EXPECT_EXIT(
      {
        const int before = ::fcntl(STDERR_FILENO, F_GETFL);
        prepare_standard_streams();
        if (::fcntl(STDERR_FILENO, F_GETFL) != before) std::_Exit(2);
        log_error_line("still the test's standard error");
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "still the test's standard error");
}

TEST(EndProcessDeathTest, EndsWithTheStatusAndFlushesBufferedOutput) {
  // The text is far shorter than the 4096-byte buffer, so it reaches the parent only if
  // end_process flushes.
  EXPECT_EXIT(
      {
        std::setvbuf(stderr, nullptr, _IOFBF, 4096);  // held back until flushed
        std::fputs("buffered text and more", stderr);
        end_process(0);
      },
      testing::ExitedWithCode(0), "buffered text and more");
}

}  // namespace
}  // namespace vek
