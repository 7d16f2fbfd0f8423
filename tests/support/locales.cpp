/*
 * Finds a locale name for a language, builds that locale with localedef in a test folder, and
 * switches the whole process to it for a ProcessLocale's lifetime. The environment and the C
 * locale are shared by all threads, so no other thread should be using them while they are set or
 * restored.
 */
#include "support/locales.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vek::test {

namespace fs = std::filesystem;

std::string test_locales_folder() { return VEK_TEST_LOCALES; }

std::vector<std::string> translated_languages() {
  std::vector<std::string> languages;
  const std::string listed = VEK_TEST_LANGUAGES;  // "de,es,fr"
  for (std::size_t from = 0; from < listed.size();) {
    // With no further comma, the end of the string is used. For "de,es,fr", from goes 0, 3, 6,
    // then 9, which ends the loop.
    const std::size_t comma = std::min(listed.find(',', from), listed.size());
    languages.push_back(listed.substr(from, comma - from));
    from = comma + 1;
  }
  return languages;
}

// A name that already has a country is returned as it is; otherwise "de" tries de_DE first. For
// "sv", with sources sv_FI and sv_SE, there is no sv_SV, so the alphabetically first, sv_FI, is
// taken whatever order the folder lists them in.
std::string locale_name_of(const std::string& language) {
  if (language.find('_') != std::string::npos) return language;
  const fs::path sources = "/usr/share/i18n/locales";
  std::string country = language;
  for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::error_code error;
  if (fs::exists(sources / (language + "_" + country), error)) return language + "_" + country;
  std::string first;
  for (const auto& entry : fs::directory_iterator(sources, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(language + "_") && name.find('@') == std::string::npos && (first.empty() || name < first)) {
      first = name;
    }
  }
  return first.empty() ? language + "_" + country : first;
}

std::optional<std::string> generated_locale(const std::string& name) {
  const std::string locale = name + ".UTF-8";
  const fs::path folder = fs::path(test_locales_folder()) / locale;
  std::error_code error;
  if (fs::exists(folder / "LC_MESSAGES", error)) return locale;
  fs::create_directories(test_locales_folder(), error);
  // Made beside its place and moved there whole: tests that run at the same time may
  // generate the same locale, and none may find it half made.
  const fs::path making = folder.string() + ".making-" + std::to_string(::getpid());
  const pid_t child = ::fork();
  // The child goes straight to exec. If localedef cannot be run, _exit ends it without running the
  // parent's exit handlers or writing its buffered output twice.
  if (child == 0) {
    ::execlp("localedef", "localedef", "--quiet", "-i", name.c_str(), "-f", "UTF-8", making.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
  // localedef warns about some locales' sources and still makes them. Another test's
  // locale that got there first is as good.
  if (fs::exists(making / "LC_MESSAGES", error)) fs::rename(making, folder, error);
  // Clears what is left when the rename did not happen; after a successful rename nothing remains
  // at this path.
  fs::remove_all(making, error);
  if (!fs::exists(folder / "LC_MESSAGES", error)) return std::nullopt;
  return locale;
}

namespace {

// No value means the variable was unset, which differs from being set but empty.
void put_back(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

// LOCPATH must point at the test folder before setlocale looks for the locale. LANGUAGE is removed
// because gettext prefers it to LC_ALL when choosing message translations.
ProcessLocale::ProcessLocale(const std::string& locale)
    : earlier_(std::setlocale(LC_ALL, nullptr)),
      earlier_locpath_(environment("LOCPATH")),
      earlier_lc_all_(environment("LC_ALL")),
      earlier_language_(environment("LANGUAGE")) {
  ::setenv("LOCPATH", test_locales_folder().c_str(), 1);
  // Also for whoever sets the locale from the environment later (GTK does, as it starts).
  ::setenv("LC_ALL", locale.c_str(), 1);
  ::unsetenv("LANGUAGE");
  set_ = std::setlocale(LC_ALL, locale.c_str()) != nullptr;
}

ProcessLocale::~ProcessLocale() {
  std::setlocale(LC_ALL, earlier_.c_str());
  put_back("LOCPATH", earlier_locpath_);
  put_back("LC_ALL", earlier_lc_all_);
  put_back("LANGUAGE", earlier_language_);
}

}  // namespace vek::test
