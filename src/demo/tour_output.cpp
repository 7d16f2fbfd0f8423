#include "demo/tour_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::demo {

namespace {
std::string system_message(const std::string& what) { return what + ": " + std::system_category().message(errno); }
}  // namespace

std::variant<TourOutput, std::string> divert_output_into(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot make " + folder.string() + ": " + error.message();

  TourOutput output;
  output.diagnostics_file = folder / "output.txt";
  const UniqueFd file(::open(output.diagnostics_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file) return system_message("cannot write " + output.diagnostics_file.string());
  output.paths.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!output.paths) return system_message("cannot keep standard output");
  if (::dup2(file.get(), STDOUT_FILENO) < 0) return system_message("cannot divert standard output");
  return output;
}

}  // namespace vek::demo
