// The signals that end the program: the first reaches the main loop, once it runs; a second
// ends the process by the signal's own action, whatever the loop is doing.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "window/gtk/signal_watch.hpp"

namespace vek {
namespace {

// Runs `child` in a process of its own with a pipe to write what it saw; returns that text
// and the process's wait status.
std::pair<std::string, int> in_child_process(void (*child)(int report_fd)) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    child(ends[1]);
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string seen;
  char buffer[64];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {seen, status};
}

void say(int fd, const std::string& text) { [[maybe_unused]] auto written = ::write(fd, text.data(), text.size()); }

// Runs the default main context until `done` or a second has passed.
void run_loop_until(const bool& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(SignalWatch, TheFirstSignalReachesTheLoopOnceItRunsAndTheSecondEndsTheProcess) {
  const auto [seen, status] = in_child_process([](int report) {
    bool handled = false;
    auto watch = SignalWatch::start([&](int number) {
      handled = true;
      say(report, "first " + std::to_string(number) + "\n");
    });
    if (!watch) return;
    ::raise(SIGTERM);
    // Nothing happens until the loop runs: the signal waited for it.
    say(report, handled ? "handled at once\n" : "waiting\n");
    run_loop_until(handled);
    ::raise(SIGINT);
    say(report, "the second signal did not end the process\n");
  });
  EXPECT_EQ(seen, "waiting\nfirst " + std::to_string(SIGTERM) + "\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

TEST(SignalWatch, ASecondSignalEndsTheProcessWhileTheLoopIsStillBusy) {
  const auto [seen, status] = in_child_process([](int report) {
    auto watch = SignalWatch::start([&](int) { say(report, "handled\n"); });
    if (!watch) return;
    // The window's thread is busy (a device wait, say): the loop does not run.
    ::raise(SIGHUP);
    ::raise(SIGHUP);
    say(report, "the second signal did not end the process\n");
  });
  EXPECT_EQ(seen, "");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

// The loop has ended (the window closed) when the signal comes: the program can still ask
// for it, once, and the handler never runs for it.
TEST(SignalWatch, ASignalAfterTheLoopEndedIsTakenOnceWhenAskedFor) {
  const auto [seen, status] = in_child_process([](int report) {
    auto watch = SignalWatch::start([&](int) { say(report, "handled\n"); });
    if (!watch) return;
    say(report, (*watch)->take_unhandled() ? "a signal before any came\n" : "none yet\n");
    ::raise(SIGTERM);
    const auto taken = (*watch)->take_unhandled();
    say(report, taken ? "took " + std::to_string(*taken) + "\n" : "nothing to take\n");
    say(report, (*watch)->take_unhandled() ? "taken twice\n" : "once\n");
    bool never = false;
    run_loop_until(never);
  });
  EXPECT_EQ(seen, "none yet\ntook " + std::to_string(SIGTERM) + "\nonce\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vek
