#pragma once
// The locales the translation tests run in, generated for the tests where the machine has
// none (Debian installs none but C and POSIX): compiled once by localedef into the build's
// folder of test locales, which LOCPATH names to the C library.
#include <optional>
#include <string>
#include <vector>

namespace vek::test {

// The languages the program speaks besides English, as the build found them: one for each
// .po file of po/ ("de", "es", "fr", ...).
std::vector<std::string> translated_languages();

// The locale the tests run a language in, by the name of its source ("de_DE" for "de", as
// generated_locale takes it): the language's own country where the machine has a source
// for it, else the first country it has one for; a name with a country stays as it is.
std::string locale_name_of(const std::string& language);

// Where the generated locales are.
std::string test_locales_folder();

// The locale "de_DE.UTF-8" for "de_DE" (with the UTF-8 character set), generated when it is
// not there yet; none when it cannot be (no localedef, no source for it).
std::optional<std::string> generated_locale(const std::string& name);

// For this process: LOCPATH set to the folder of test locales and the locale in use set to
// `locale` ("C" for none), in the environment too, as the programs' setlocale(LC_ALL, "")
// finds it; the earlier ones are back when it goes.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& locale);
  ~ProcessLocale();
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool set() const { return set_; }

 private:
  std::string earlier_;
  std::optional<std::string> earlier_locpath_;
  std::optional<std::string> earlier_lc_all_;
  std::optional<std::string> earlier_language_;
  bool set_ = false;
};

}  // namespace vek::test
