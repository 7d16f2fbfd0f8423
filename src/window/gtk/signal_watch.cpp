#include "window/gtk/signal_watch.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "base/unique_fd.hpp"

namespace vek {

namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// What the signal handler may touch: a lock-free count and the pipe's writing end.
std::atomic<int> signals_received{0};
std::atomic<int> wake_fd{-1};

extern "C" void on_ending_signal(int number) {
  const int saved_errno = errno;
  if (signals_received.fetch_add(1) > 0) {
    // The second: the default action, which ends the process, once this handler returns
    // (the signal is blocked while it runs).
    ::signal(number, SIG_DFL);
    ::raise(number);
  } else {
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wake_fd.load(), &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

struct SignalWatch::Impl {
  UniqueFd read_end;
  UniqueFd write_end;
  Handler on_first;
  guint source = 0;
  std::array<struct sigaction, kEndingSignals.size()> earlier{};

  // The first signal's number, once: what it asked for is under way from then on.
  std::optional<int> take_first() {
    unsigned char byte = 0;
    if (::read(read_end.get(), &byte, 1) != 1 || !on_first) return std::nullopt;
    on_first = nullptr;
    return byte;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Handler handler = self->on_first;
    if (const auto number = self->take_first()) handler(*number);
    return G_SOURCE_CONTINUE;
  }
};

SignalWatch::SignalWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<SignalWatch>> SignalWatch::start(Handler on_first) {
  auto impl = std::make_unique<Impl>();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return failure(system_error(errno, "pipe"));
  impl->read_end.reset(ends[0]);
  impl->write_end.reset(ends[1]);
  impl->on_first = std::move(on_first);
  signals_received = 0;
  wake_fd = impl->write_end.get();

  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_RESTART;
  // One handler at a time: a second signal waits until the first has been counted.
  sigemptyset(&action.sa_mask);
  for (const int number : kEndingSignals) sigaddset(&action.sa_mask, number);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &action, &impl->earlier[i]);
  }
  impl->source = g_unix_fd_add(impl->read_end.get(), G_IO_IN, Impl::on_readable, impl.get());
  return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(impl)));
}

std::optional<int> SignalWatch::take_unhandled() { return impl_->take_first(); }

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &impl_->earlier[i], nullptr);
  wake_fd = -1;
  if (impl_->source != 0) g_source_remove(impl_->source);
}

}  // namespace vek
