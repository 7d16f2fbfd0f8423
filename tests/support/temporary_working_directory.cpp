/*
 * Switches the whole process into a new folder and back, so two of these must end in the reverse
 * order of their making.
 */
#include "support/temporary_working_directory.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vek::test {

TemporaryWorkingDirectory::TemporaryWorkingDirectory() : previous_(std::filesystem::current_path()) {
  // mkdtemp writes the final name over the X's, so it needs a string it may change.
  std::string name = (std::filesystem::temp_directory_path() / "vek-test-XXXXXX").native();
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = name;
  std::filesystem::current_path(path_);
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory() {
  std::error_code ignored;
  // Leaves the folder before removing it; the error codes keep failures from throwing out of the
  // destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vek::test
