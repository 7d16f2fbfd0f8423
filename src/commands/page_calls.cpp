#include "commands/page_calls.hpp"

#include "commands/script_syntax.hpp"

namespace vek::page {

namespace {

// The functions of the page's `vek` that the host calls: the one list of them. Every call
// below names one of these (checked as it compiles), and a test holds the page's `vek` to
// this list and to the page's own functions.
constexpr std::string_view kHostCalls[] = {
    "discovered",          "enable_gun_motion_test", "connected",      "settings",
    "version",             "settings_unanswered",    "settings_unreadable", "settings_result",
    "firmware_progress",   "firmware_error",         "gun_motion",     "enable_firmware_update",
    "readings_saved",      "device_gone",            "port_problem",
};

consteval std::string_view called(std::string_view name) {
  for (const std::string_view known : kHostCalls) {
    if (known == name) return name;
  }
  throw "not a function of the page's vek that the host calls";
}

}  // namespace

std::span<const std::string_view> host_calls() { return kHostCalls; }

std::string discovered(std::string_view port) { return page_call(called("discovered"), {script_string_literal(port)}); }

std::string enable_gun_motion_test(bool enable) {
  return page_call(called("enable_gun_motion_test"), {script_bool(enable)});
}

std::string connected(std::string_view port) { return page_call(called("connected"), {script_string_literal(port)}); }

std::string settings(std::string_view json) { return page_call(called("settings"), {script_string_literal(json)}); }

std::string version(std::string_view text) { return page_call(called("version"), {script_string_literal(text)}); }

std::string settings_unanswered() { return page_call(called("settings_unanswered"), {}); }

std::string settings_unreadable() { return page_call(called("settings_unreadable"), {}); }

std::string settings_result(bool saved) { return page_call(called("settings_result"), {script_bool(saved)}); }

std::string firmware_progress(std::uint32_t position, std::uint32_t total) {
  return page_call(called("firmware_progress"), {std::to_string(position), std::to_string(total), "null"});
}

std::string firmware_error(std::string_view reason) {
  if (reason == "not_available") return "vek.firmware_error('not_available')";
  return page_call(called("firmware_error"), {script_string_literal(reason)});
}

std::string gun_motion(std::string_view report) { return page_call(called("gun_motion"), {script_string_literal(report)}); }

std::string enable_firmware_update(bool enable) {
  return page_call(called("enable_firmware_update"), {script_bool(enable)});
}

std::string readings_saved(bool saved, std::string_view text) {
  return page_call(called("readings_saved"), {script_bool(saved), script_string_literal(text)});
}

std::string device_gone() { return page_call(called("device_gone"), {}); }

std::string port_problem(std::string_view sentence) {
  return page_call(called("port_problem"), {script_string_literal(sentence)});
}

}  // namespace vek::page
