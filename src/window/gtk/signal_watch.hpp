#pragma once
// The signals by which a terminal or a session ends a program: SIGINT (Ctrl-C), SIGTERM
// (kill, a logout) and SIGHUP (the terminal closed). The first one is handed to the main
// loop, so that the program can end the way its Close button ends it; a second one, while
// that is under way (or while the loop is still busy with a command), ends the process at
// once by the signal's own default action.
#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"

namespace vek {

class SignalWatch {
 public:
  using Handler = std::function<void(int signal_number)>;

  // From now on the first of the three signals runs `on_first` on the thread that runs the
  // default main context (the window's), as soon as that context runs: a signal that
  // comes while the window is still being built waits for the loop. Only one watch may
  // exist at a time. Fails when the system has no pipe to give.
  static Result<std::unique_ptr<SignalWatch>> start(Handler on_first);
  // The first signal, when it came but no main loop ran to hand it over (it came after the
  // window's loop ended): from then on it counts as handled. None otherwise.
  std::optional<int> take_unhandled();
  // Puts the signals' earlier dispositions back.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  struct Impl;
  explicit SignalWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vek
