#include "commands/page_calls.hpp"

#include "commands/script_syntax.hpp"

namespace vek::page {

std::string discovered(std::string_view port) { return page_call("discovered", {script_string_literal(port)}); }

std::string enable_gun_motion_test(bool enable) {
  return page_call("enable_gun_motion_test", {script_bool(enable)});
}

std::string connected(std::string_view port) { return page_call("connected", {script_string_literal(port)}); }

std::string settings(std::string_view json) { return page_call("settings", {script_string_literal(json)}); }

std::string version(std::string_view text) { return page_call("version", {script_string_literal(text)}); }

std::string settings_unanswered() { return page_call("settings_unanswered", {}); }

std::string settings_unreadable() { return page_call("settings_unreadable", {}); }

std::string settings_result(bool saved) { return page_call("settings_result", {script_bool(saved)}); }

std::string firmware_progress(std::uint32_t position, std::uint32_t total) {
  return page_call("firmware_progress", {std::to_string(position), std::to_string(total), "null"});
}

std::string firmware_error(std::string_view reason) {
  if (reason == "not_available") return "vek.firmware_error('not_available')";
  return page_call("firmware_error", {script_string_literal(reason)});
}

std::string gun_motion(std::string_view report) { return page_call("gun_motion", {script_string_literal(report)}); }

std::string enable_firmware_update(bool enable) {
  return page_call("enable_firmware_update", {script_bool(enable)});
}

std::string readings_saved(bool saved, std::string_view text) {
  return page_call("readings_saved", {script_bool(saved), script_string_literal(text)});
}

std::string device_gone() { return page_call("device_gone", {}); }

std::string port_problem(std::string_view sentence) {
  return page_call("port_problem", {script_string_literal(sentence)});
}

}  // namespace vek::page
