#include "commands/motion_forwarder.hpp"

#include <string>
#include <utility>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/utf8.hpp"
#include "commands/page_calls.hpp"

namespace vek {

MotionForwarder::MotionForwarder(Receiver<Message> motion_receiver, std::shared_ptr<WindowPoster> view_handle,
                                 std::shared_ptr<CommandPoster> commands, CommandWork on_closed,
                                 std::optional<ReportHandover> readings)
    : motion_receiver(std::move(motion_receiver)),
      view_handle(std::move(view_handle)),
      commands(std::move(commands)),
      on_closed(std::move(on_closed)),
      readings(std::move(readings)) {}

void MotionForwarder::run() {
  for (;;) {
    auto received = motion_receiver.recv();
    auto* report = std::get_if<Message>(&received);
    if (!report) {
      // The worker has ended and everything it queued was taken: often the first sign
      // that the device has gone. A refused post means the program is ending.
      if (commands && on_closed) {
        [[maybe_unused]] const bool accepted = commands->post(std::move(on_closed));
      }
      return;
    }

    const auto received_at = std::chrono::steady_clock::now();
    log_line("Received gun motion message...");
    const std::string_view text(reinterpret_cast<const char*>(report->payload.data()),
                                report->payload.size());
    // The page would show a replacement character where the device sent garbage; a
    // report that is not text is not worth showing at all.
    if (!is_valid_utf8(text)) continue;

    // Handed over before the page is asked to show it: should the window go meanwhile,
    // the readings still have it.
    if (readings) readings->hand_over({std::string(text), received_at});
    // A refused post means the window is gone; the report has nowhere to go, but the
    // forwarder keeps draining so the worker's hand-overs keep succeeding.
    [[maybe_unused]] const bool accepted = view_handle->post_script(page::gun_motion(text));
  }
}

}  // namespace vek
