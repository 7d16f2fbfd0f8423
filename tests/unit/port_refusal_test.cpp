// A port that the system refused to open: one classification, worded once on standard
// error and once in the window, each port and refusal said once on standard error.
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "commands/port_problem.hpp"
#include "device/refused_port_report.hpp"
#include "support/output_capture.hpp"
#include "support/temporary_working_directory.hpp"

namespace vek {
namespace {

TEST(PortRefusal, OneClassificationWordedForStandardErrorAndForTheWindow) {
  test::TemporaryWorkingDirectory folder;
  // Ports of this test's own, since each port and refusal is reported once per process;
  // the group that owns the port is the one to join.
  const std::string port = (folder.path() / ("ttyUSB-refused-" + std::to_string(::getpid()))).string();
  const group* owner = ::getgrgid(::getegid());
  ASSERT_NE(owner, nullptr);
  const std::string group_name = owner->gr_name;
  const std::string not_permitted_hint = "The user must be in the group \"" + group_name +
                                         "\" that owns the port (add it, then log in again), or a udev rule must "
                                         "grant access to the device (USB 10c4:ea60).";
  const std::string in_use_hint = "Another program holds the port open; close it and try again.";
  const std::string not_permitted_sentence =
      "Found a VEK on PORT, but this user may not open it: add the user to the group " + group_name +
      ", then log in again.";
  const std::string in_use_sentence = "Found a VEK on PORT, but another program is using it: close that program.";

  const struct {
    int error_number;
    std::optional<PortRefusal> refusal;
    // The line on standard error the first time; empty for none.
    std::string line;
    std::optional<std::string> sentence;
  } cases[] = {
      {EACCES, PortRefusal::not_permitted, "Cannot open PORT: Permission denied. " + not_permitted_hint,
       not_permitted_sentence},
      {EPERM, PortRefusal::not_permitted, "Cannot open PORT: Operation not permitted. " + not_permitted_hint,
       not_permitted_sentence},
      {EBUSY, PortRefusal::in_use, "Cannot open PORT: Device or resource busy. " + in_use_hint, in_use_sentence},
      // Another program's advisory lock, which the user meets as a busy port.
      {EWOULDBLOCK, PortRefusal::in_use, "Cannot open PORT: Device or resource busy. " + in_use_hint,
       in_use_sentence},
      {ENOENT, std::nullopt, "", std::nullopt},
      {ENXIO, std::nullopt, "", std::nullopt},
  };
  const auto named = [](std::string text, const std::string& name) {
    if (const auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, name);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::error_code(c.error_number, std::system_category()).message());
    const std::string name = port + "-" + std::to_string(c.error_number);
    std::ofstream(name).flush();
    const Error reason = system_error(c.error_number);
    EXPECT_EQ(port_refusal(reason.code()), c.refusal);

    test::OutputCapture errors(DiagnosticStream::error);
    EXPECT_EQ(report_refused_port(name, reason), !c.line.empty());
    EXPECT_FALSE(report_refused_port(name, reason)) << "said twice";
    EXPECT_EQ(errors.text(), c.line.empty() ? "" : named(c.line, name) + "\n");

    Discovery found;
    found.identity_listed = true;
    found.refused = RefusedPort{name, reason};
    const auto sentence = port_problem_sentence(found, [] { return true; });
    EXPECT_EQ(sentence, c.sentence ? std::optional(named(*c.sentence, name)) : std::nullopt);
  }
}

TEST(PortRefusal, EachPortAndRefusalIsSaidOnceOnStandardError) {
  const std::string port = "/dev/vek-refused-" + std::to_string(::getpid());
  test::OutputCapture errors(DiagnosticStream::error);
  EXPECT_TRUE(report_refused_port(port, system_error(EACCES)));
  EXPECT_FALSE(report_refused_port(port, system_error(EPERM))) << "the same refusal";
  EXPECT_TRUE(report_refused_port(port, system_error(EBUSY)));
  EXPECT_FALSE(report_refused_port(port, system_error(EWOULDBLOCK))) << "the same refusal";
  EXPECT_TRUE(report_refused_port(port + "-other", system_error(EBUSY)));
  const std::string text = errors.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

}  // namespace
}  // namespace vek
