#include "support/locales.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace vek::test {

namespace fs = std::filesystem;

std::string test_locales_folder() { return VEK_TEST_LOCALES; }

std::optional<std::string> generated_locale(const std::string& name) {
  const std::string locale = name + ".UTF-8";
  const fs::path folder = fs::path(test_locales_folder()) / locale;
  std::error_code error;
  if (fs::exists(folder / "LC_MESSAGES", error)) return locale;
  fs::create_directories(test_locales_folder(), error);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("localedef", "localedef", "--quiet", "-i", name.c_str(), "-f", "UTF-8", folder.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
  // localedef warns about some locales' sources and still makes them.
  if (!fs::exists(folder / "LC_MESSAGES", error)) return std::nullopt;
  return locale;
}

ProcessLocale::ProcessLocale(const std::string& locale) : earlier_(std::setlocale(LC_ALL, nullptr)) {
  if (const char* path = std::getenv("LOCPATH")) earlier_locpath_ = path;
  ::setenv("LOCPATH", test_locales_folder().c_str(), 1);
  ::unsetenv("LANGUAGE");
  set_ = std::setlocale(LC_ALL, locale.c_str()) != nullptr;
}

ProcessLocale::~ProcessLocale() {
  std::setlocale(LC_ALL, earlier_.c_str());
  if (earlier_locpath_) {
    ::setenv("LOCPATH", earlier_locpath_->c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
}

}  // namespace vek::test
