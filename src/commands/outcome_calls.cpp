#include "commands/outcome_calls.hpp"

#include "base/diagnostics.hpp"
#include "commands/page_calls.hpp"
#include "device/conversations.hpp"
#include "link/link_error.hpp"

namespace vek {

void tell_discovery(const Discovery& found, bool motion_test, const std::optional<std::string>& problem,
                    std::string& shown, const CallPage& call_page) {
  // "-" is what the page takes for "nothing found, ask again".
  const std::string port = found.port.value_or("-");
  log_line("port=" + port);
  call_page(page::discovered(port));
  call_page(page::enable_gun_motion_test(motion_test));
  const std::string sentence = problem.value_or("");
  if (sentence == shown) return;
  shown = sentence;
  call_page(page::port_problem(sentence));
}

void say_connecting(std::string_view port) { log_line("Connect to " + std::string(port)); }

namespace {

void tell_settings_read(const Result<VekSettings>& settings, const std::optional<std::string>& version,
                        const CallPage& call_page) {
  if (!settings) {
    // The page asks again (a frame lost on the cable) and, if that goes on, tells the
    // user what to do: a VEK that answers what this program cannot read is not a silent
    // one. A device that has gone is told after the command instead.
    if (settings.error() == LinkError::unreadable_answer) {
      log_line("Settings not read: " + settings.error().message());
      call_page(page::settings_unreadable());
    } else if (settings.error() != LinkError::link_closed) {
      call_page(page::settings_unanswered());
    }
    return;
  }
  log_line("settings=" + settings->to_string());
  call_page(page::settings(settings->to_json()));
  if (version) call_page(page::version(*version));
}

}  // namespace

void read_settings_command(Requester* device, const CallPage& call_page, Then<std::monostate> done) {
  if (device == nullptr) {
    // The port did not open, or the device went before this: the page searches again
    // rather than wait for settings that nothing can read.
    call_page(page::device_gone());
    return done({});
  }
  read_settings(*device, [device, call_page, done = std::move(done)](Result<VekSettings> settings) {
    tell_settings_read(settings, device->version, call_page);
    done({});
  });
}

void write_settings_command(Requester* device, std::string_view json, const CallPage& call_page,
                            Then<std::monostate> done) {
  const auto settings = VekSettings::from_json(json);
  // The page only ever sends what it was given; anything else is dropped unsent.
  if (!settings) return done({});
  if (device == nullptr) {
    call_page(page::settings_result(false));
    return done({});
  }
  write_settings(*device, *settings, [call_page, done = std::move(done)](Result<void> written) {
    call_page(page::settings_result(written.has_value()));
    done({});
  });
}

}  // namespace vek
