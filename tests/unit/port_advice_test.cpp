// What the user is told about a port on the VEK's bridge that cannot be reached, or boards
// there that are no VEK: one classification of the system's refusal, one sentence for the
// window, the same sentence with the system's reason once on standard error; a port seen
// held by another program; a VEK on the bus without a port; the advice for a program
// started with sudo; and what --help shows of them.
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "device/port_advice.hpp"
#include "link/open_refusal.hpp"
#include "ports/usb_devices.hpp"
#include "support/output_capture.hpp"
#include "support/temporary_working_directory.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;

// A sysfs-like folder of USB devices, each a folder with its identifier files.
void add_usb_device(const fs::path& devices, const std::string& name, const std::string& vendor,
                    const std::string& product) {
  fs::create_directories(devices / name);
  std::ofstream(devices / name / "idVendor") << vendor << "\n";
  std::ofstream(devices / name / "idProduct") << product << "\n";
}

TEST(UsbDevices, FindsADeviceByItsIdentityWhateverElseIsThere) {
  test::TemporaryWorkingDirectory folder;
  const fs::path devices = folder.path() / "devices";
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices)) << "no folder at all";
  fs::create_directories(devices / "usb1");  // a root hub's entry without identifiers
  fs::create_directories(devices / "1-0:1.0");
  add_usb_device(devices, "1-1", "046d", "c52b");
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices));
  add_usb_device(devices, "1-2", "10c4", "ea61");
  EXPECT_FALSE(usb_device_present(0x10C4, 0xEA60, devices));
  add_usb_device(devices, "1-3", "10c4", "ea60");
  EXPECT_TRUE(usb_device_present(0x10C4, 0xEA60, devices));
  EXPECT_TRUE(usb_device_present(0x046D, 0xC52B, devices));
}

TEST(PortAdvice, AVekOnTheBusWithoutAPortIsNamedOnlyWhenNoPortCarriesItsIdentity) {
  const std::string port = "/dev/ttyUSB7";

  Discovery listed_but_not_a_vek;
  listed_but_not_a_vek.identity_listed = true;
  Discovery found_it;
  found_it.port = port;
  found_it.identity_listed = true;
  const std::string brltty = sentence(Sentence::port_taken_by_driver);

  const struct {
    const char* what;
    Discovery found;
    bool vek_on_usb;
    std::optional<std::string> sentence;
  } cases[] = {
      {"on the bus without a port", Discovery{}, true, brltty},
      {"nothing plugged in", Discovery{}, false, std::nullopt},
      {"a port that is no VEK", listed_but_not_a_vek, true, std::nullopt},
      {"found", found_it, true, std::nullopt},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const auto sentence = port_problem_sentence(c.found, [&] {
      ++asked;
      return c.vek_on_usb;
    });
    EXPECT_EQ(sentence, c.sentence) << c.what;
    // The bus is looked at only when no listed port carries the VEK's identity.
    EXPECT_LE(asked, c.found.identity_listed ? 0 : 1) << c.what;
  }
}

// Only a program started with sudo, as root, hears that it needs no root; the port's group
// is looked up only then.
TEST(PortAdvice, OnlyAProgramStartedWithSudoIsToldItNeedsNoRoot) {
  const struct {
    bool as_root;
    const char* sudo_user;
    bool advised;
  } cases[] = {
      {true, "ann", true}, {false, "ann", false}, {true, nullptr, false}, {true, "", false},
  };
  for (const auto& c : cases) {
    int asked = 0;
    const auto advice = started_with_sudo_advice(c.as_root, c.sudo_user, [&] {
      ++asked;
      return std::string("uucp");
    });
    ASSERT_EQ(advice.has_value(), c.advised) << c.as_root << " " << (c.sudo_user ? c.sudo_user : "(none)");
    EXPECT_EQ(asked, c.advised ? 1 : 0);
    if (advice) {
      EXPECT_NE(advice->find("add ann to the group uucp that owns the port"), std::string::npos) << *advice;
    }
  }
  EXPECT_EQ(vek_port_group({{"/dev/ttyS0", false, 0, 0}}), "dialout") << "no VEK listed";
}

// --help shows the window's sentences, for the group it is given (the program gives it the
// group of its VEK's port, by the window's own rule), and the package's udev rule.
TEST(PortAdvice, TheHelpShowsTheWindowsSentences) {
  Discovery refused;
  refused.identity_listed = true;
  refused.refused = RefusedPort{.name = "/dev/ttyUSB0", .reason = system_error(EBUSY)};
  const std::string help = port_advice_for_help("uucp");
  EXPECT_NE(help.find("  " + *port_problem_sentence(refused, {}) + "\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  " + *port_problem_sentence(Discovery{}, [] { return true; }) + "\n"), std::string::npos)
      << help;
  EXPECT_NE(help.find(sentence(Sentence::port_not_permitted, {{"port", "/dev/ttyUSB0"}, {"group", "uucp"}})),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("add $USER to the group uucp that owns the port (sudo usermod -aG uucp $USER)"), std::string::npos)
      << help;
}

TEST(PortAdvice, OneClassificationWordedOnceForTheWindowAndStandardError) {
  test::TemporaryWorkingDirectory folder;
  // Ports of this test's own, since each port and refusal is reported once per process;
  // the group that owns the port is the one to join.
  const std::string port = (folder.path() / ("ttyUSB-refused-" + std::to_string(::getpid()))).string();
  const group* owner = ::getgrgid(::getegid());
  ASSERT_NE(owner, nullptr);
  const std::string group_name = owner->gr_name;
  const std::string not_permitted_sentence = sentence(Sentence::port_not_permitted, {{"group", group_name}});
  const std::string in_use_sentence = sentence(Sentence::port_in_use);
  const auto line = [](const std::string& said, const char* reason) {
    return sentence(Sentence::port_refused_line, {{"sentence", said}, {"reason", reason}});
  };

  const struct {
    int error_number;
    std::optional<OpenRefusal> refusal;
    // The line on standard error the first time; empty for none.
    std::string line;
    std::optional<std::string> sentence;
  } cases[] = {
      {EACCES, OpenRefusal::not_permitted, line(not_permitted_sentence, "Permission denied"), not_permitted_sentence},
      {EPERM, OpenRefusal::not_permitted, line(not_permitted_sentence, "Operation not permitted"),
       not_permitted_sentence},
      {EBUSY, OpenRefusal::in_use, line(in_use_sentence, "Device or resource busy"), in_use_sentence},
      // Another program's advisory lock, which the user meets as a busy port.
      {EWOULDBLOCK, OpenRefusal::in_use, line(in_use_sentence, "Device or resource busy"), in_use_sentence},
      {ENOENT, std::nullopt, "", std::nullopt},
      {ENXIO, std::nullopt, "", std::nullopt},
  };
  const auto named = [](std::string text, const std::string& name) {
    if (const auto at = text.find("{port}"); at != std::string::npos) text.replace(at, 6, name);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::error_code(c.error_number, std::system_category()).message());
    const std::string name = port + "-" + std::to_string(c.error_number);
    std::ofstream(name).flush();
    const Error reason = system_error(c.error_number);
    EXPECT_EQ(open_refusal(reason.code()), c.refusal);

    test::OutputCapture errors(DiagnosticStream::error);
    EXPECT_EQ(report_refused_port(RefusedPort{.name = name, .reason = reason}), !c.line.empty());
    EXPECT_FALSE(report_refused_port(RefusedPort{.name = name, .reason = reason})) << "said twice";
    EXPECT_EQ(errors.text(), c.line.empty() ? "" : named(c.line, name) + "\n");

    Discovery found;
    found.identity_listed = true;
    found.refused = RefusedPort{.name = name, .reason = reason};
    const auto sentence = port_problem_sentence(found, [] { return true; });
    EXPECT_EQ(sentence, c.sentence ? std::optional(named(*c.sentence, name)) : std::nullopt);
  }
}

TEST(PortAdvice, EachPortAndRefusalIsSaidOnceOnStandardError) {
  const std::string port = "/dev/vek-refused-" + std::to_string(::getpid());
  const auto refused = [](const std::string& name, int error_number) {
    return RefusedPort{.name = name, .reason = system_error(error_number)};
  };
  test::OutputCapture errors(DiagnosticStream::error);
  EXPECT_TRUE(report_refused_port(refused(port, EACCES)));
  EXPECT_FALSE(report_refused_port(refused(port, EPERM))) << "the same refusal";
  EXPECT_TRUE(report_refused_port(refused(port, EBUSY)));
  EXPECT_FALSE(report_refused_port(refused(port, EWOULDBLOCK))) << "the same refusal";
  EXPECT_TRUE(report_refused_port(refused(port + "-other", EBUSY)));
  const std::string text = errors.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// A port seen held by another program was never opened: the window and standard error name
// the program where the system shows it, and no reason of the system's is made up.
TEST(PortAdvice, APortSeenHeldNamesItsProgram) {
  const std::string port = "/dev/vek-held-" + std::to_string(::getpid());
  const struct {
    std::string program;
    std::string said;
  } cases[] = {
      {"minicom", sentence(Sentence::port_in_use_by, {{"port", port + "-minicom"}, {"program", "minicom"}})},
      {"", sentence(Sentence::port_in_use, {{"port", port + "-"}})},
  };
  for (const auto& c : cases) {
    const RefusedPort held{.name = port + "-" + c.program, .reason = system_error(EBUSY), .seen_held = true,
                           .program = c.program};
    Discovery found;
    found.identity_listed = true;
    found.refused = held;
    EXPECT_EQ(port_problem_sentence(found, {}), c.said);
    test::OutputCapture errors(DiagnosticStream::error);
    EXPECT_TRUE(report_refused_port(held));
    EXPECT_EQ(errors.text(), c.said + "\n");
  }
}

// Boards that answered as no VEK does are named together, in the form the count takes; a
// port that cannot be reached is said first, since its fix may reach the VEK.
TEST(PortAdvice, BoardsThatAreNoVekAreNamedUnlessAPortCannotBeReached) {
  Discovery one;
  one.identity_listed = true;
  one.not_a_vek = {"/dev/ttyUSB0"};
  Discovery three = one;
  three.not_a_vek = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB3"};
  Discovery held_too = one;
  held_too.refused = RefusedPort{.name = "/dev/ttyUSB2", .reason = system_error(EBUSY), .seen_held = true};
  Discovery found_too = three;
  found_too.port = "/dev/ttyUSB2";

  const struct {
    const char* what;
    Discovery found;
    std::optional<std::string> sentence;
  } cases[] = {
      {"one", one, sentence(Sentence::port_not_a_vek, 1, {{"ports", "/dev/ttyUSB0"}})},
      {"three", three,
       sentence(Sentence::port_not_a_vek, 3, {{"ports", in_words({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB3"})}})},
      {"a held port too", held_too, sentence(Sentence::port_in_use, {{"port", "/dev/ttyUSB2"}})},
      {"a VEK found beside them", found_too, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(port_problem_sentence(c.found, {}), c.sentence) << c.what;
  EXPECT_NE(*port_problem_sentence(one, {}), *port_problem_sentence(three, {}))
      << "one board and several are worded alike";
}

}  // namespace
}  // namespace vek
