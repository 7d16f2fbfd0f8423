#pragma once
// The host's calls into the page: one function here for each function of the page's `vek`
// object that the host calls (each marked there with its name here; the others are the
// page's own), beside the command table (command.cpp) that holds the page's calls into
// the host. Each returns the
// script to evaluate; every text inserted is a script string literal, so the page
// receives exactly that text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vek::page {

// The names of the page's functions that the host calls, each once.
std::span<const std::string_view> host_calls();

// The port that discovery found, or "-" for none (the page then asks again).
std::string discovered(std::string_view port);
std::string enable_gun_motion_test(bool enable);
std::string connected(std::string_view port);
// The settings record as its JSON text.
std::string settings(std::string_view json);
std::string version(std::string_view text);
// "readsettings" brought no settings: the page asks again, and after a few tries says
// what to do.
std::string settings_unanswered();
// "readsettings" brought an answer that is not a settings block this program can read: the
// page asks again, and after a few tries says so.
std::string settings_unreadable();
std::string settings_result(bool saved);
std::string firmware_progress(std::uint32_t position, std::uint32_t total);
// "not_available" (no image found) goes out in its fixed form with single quotes.
std::string firmware_error(std::string_view reason);
std::string gun_motion(std::string_view report);
// Shows the firmware update's button. The host never makes this call, so the button stays
// hidden (the tests make it).
std::string enable_firmware_update(bool enable);
// The motion test's readings were saved (`text`: the file's name) or not (`text`: the
// system's reason).
std::string readings_saved(bool saved, std::string_view text);
// The connected device has gone: the page searches again.
std::string device_gone();
// The sentence about a port that cannot be reached, under the status; empty for none.
std::string port_problem(std::string_view sentence);

}  // namespace vek::page
