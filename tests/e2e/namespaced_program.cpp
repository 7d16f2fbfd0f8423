/*
 * Starts a program behind a shell that first prepares a private mount namespace, then observes it
 * from outside. The shell execs into the program, so one process number serves to enter its
 * namespace with nsenter and to read its processor time from /proc. Output goes to a file that is
 * read again from its start at each poll, so no reading position is kept between calls.
 */
#include "namespaced_program.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "command_runner.hpp"
#include "fake_usb_serial_ports.hpp"

namespace vek::test {

// The newline ends the setup's last command before exec. If the setup uses set -e, a failing
// command ends the shell there and the program never starts. The arguments travel as "$@", so
// spaces or quotes in them need no escaping, unlike in the setup text.
std::vector<std::string> in_private_mount_namespace(const std::string& setup, const std::string& program,
                                                    const std::vector<std::string>& arguments) {
  const auto unshare = find_program("unshare");
  if (!unshare) throw std::runtime_error("unshare is not installed");
  // sh -c SCRIPT NAME ARGUMENTS...: the script ends by exec'ing "$@", the program itself.
  std::vector<std::string> command{*unshare, "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                   setup + "\nexec \"$@\"", "vek-e2e", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

ChildProcess start_with_one_usb_port(FakeUsbSerialPorts& ports, const std::string& terminal_path,
                                     const std::string& program, int error_fd) {
  const std::string port = ports.add(terminal_path);
  // The setup must come first, as plugging in makes links inside the folders it mounts. Both run
  // before exec, so the program's first listing already finds the port.
  return start_piped(in_private_mount_namespace(ports.namespace_setup_commands() + "\n" + ports.plug_in_commands({port}),
                                                program, {}),
                     error_fd);
}

NamespacedProgram::NamespacedProgram(const std::string& program, const std::string& setup,
                                     const std::vector<std::string>& arguments, const std::string& output_file)
    : output_file_(output_file) {
  std::vector<std::string> command = in_private_mount_namespace(setup, program, arguments);
  ChildOptions options;
  options.standard_output = StandardOutput::kFile;
  options.output_file = output_file;
  options.arguments.assign(command.begin() + 1, command.end());
  child_ = std::make_unique<ChildProcess>(command.front(), options);
}

NamespacedProgram::~NamespacedProgram() = default;

// The process number exists before the setup has finished, so wait for a line of the program's
// output first. On success the failure text is left untouched.
bool NamespacedProgram::run_in_namespace(const std::string& commands, std::string* failure) {
  const CommandResult result =
      run_command({"nsenter", "--target", std::to_string(pid()), "--mount", "--", "/bin/sh", "-c", commands});
  if (result.exit_status != 0 && failure != nullptr) *failure = result.output;
  return result.exit_status == 0;
}

std::vector<std::string> NamespacedProgram::output_lines() const {
  std::ifstream file(output_file_);
  std::vector<std::string> lines;
  std::string line;
  // Only complete lines: the last one may still be on its way.
  while (std::getline(file, line)) {
    // Reaching the end while reading means no newline was found: "a\nb" gives only "a" for now.
    if (file.eof()) break;
    lines.push_back(line);
  }
  return lines;
}

bool NamespacedProgram::wait_for_line(std::string_view line, std::chrono::milliseconds timeout,
                                      std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Reading before checking the deadline gives even a zero timeout one look at the output.
    const auto lines = output_lines();
    if (static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line)) >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::chrono::milliseconds NamespacedProgram::processor_time() const {
  std::ifstream stat("/proc/" + std::to_string(pid()) + "/stat");
  std::string text;
  std::getline(stat, text);
  // "pid (name) state ppid ...": the name may hold spaces, so count fields after ")".
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  // Multiplying first keeps the fraction: 7 ticks at 100 a second give 70 ms, where dividing first
  // would give 0.
  return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(ticks_per_second));
}

}  // namespace vek::test
