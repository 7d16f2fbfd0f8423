/*
 * Sends standard output into a file in the tour's folder and keeps a duplicate of the original for
 * the picture paths. The duplicate must be taken before dup2 replaces descriptor 1.
 */
#include "demo/tour_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::demo {

namespace {
Failure<Error> failed(const std::string& doing) { return failure(system_error(errno, doing)); }
}  // namespace

Result<TourOutput> divert_output_into(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return failure(Error(error, "cannot make " + folder.string() + ": " + error.message()));

  TourOutput output;
  output.diagnostics_file = folder / "output.txt";
  // O_TRUNC drops the text of an earlier run.
  const UniqueFd file(::open(output.diagnostics_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file) return failed("cannot write " + output.diagnostics_file.string());
  // Asks for the lowest free number from 3 up, which keeps clear of the standard descriptors.
  output.paths.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!output.paths) return failed("cannot keep standard output");
  if (::dup2(file.get(), STDOUT_FILENO) < 0) return failed("cannot divert standard output");
  return output;
}

}  // namespace vek::demo
