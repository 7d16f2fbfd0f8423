// The program in its user's language: each of its sentences from the language's catalog
// (po/LANG.po, compiled by the build), every value it marks kept; and exactly the English
// where no catalog fits (C, POSIX, a language without a file) and for an entry that a
// catalog lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/terminal_answers.hpp"
#include "support/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/locales.hpp"
#include "support/temporary_working_directory.hpp"
#include "text/gettext_catalogs.hpp"
#include "text/sentences.hpp"

namespace vek {
namespace {

namespace fs = std::filesystem;


// Those that read the same in every language: the product's name, a list's comma, the
// seconds' unit.
bool same_everywhere(Sentence which) {
  return which == Sentence::header_product || which == Sentence::list_comma || which == Sentence::chart_seconds;
}

std::set<std::string> value_marks(std::string_view text) {
  std::set<std::string> marks;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    marks.insert(std::string(text.substr(open, text.find('}', open) - open + 1)));
  }
  return marks;
}

Sentence nth(std::size_t i) { return static_cast<Sentence>(i); }

// A language of Europe that po/ has no catalog for (the first of a few, so that a catalog
// added for one of them leaves the test another).
std::string language_without_catalog() {
  const auto found = test::translated_languages();
  for (const char* language : {"it", "nl", "pt", "sv", "pl"}) {
    if (std::find(found.begin(), found.end(), language) == found.end()) return language;
  }
  ADD_FAILURE() << "every language this test knows has a catalog";
  return "en";
}

class Translations : public testing::Test {
 protected:
  void SetUp() override { use_translations(VEK_TEST_CATALOGS); }
  static std::string locale_of(const std::string& name) {
    const auto locale = test::generated_locale(name);
    EXPECT_TRUE(locale) << "no " << name << " locale could be generated (Debian's locales package)";
    return locale.value_or("C");
  }
};

TEST_F(Translations, EachLanguageSaysEverySentenceItsOwnWayAndKeepsItsValues) {
  ASSERT_FALSE(test::translated_languages().empty());
  for (const std::string& language : test::translated_languages()) {
    SCOPED_TRACE(language);
    const test::ProcessLocale in(locale_of(test::locale_name_of(language)));
    ASSERT_TRUE(in.set());
    EXPECT_EQ(sentence_language(), language);
    for (std::size_t i = 0; i < kSentenceCount; ++i) {
      const std::string said = sentence(nth(i));
      SCOPED_TRACE(sentence_name(nth(i)));
      EXPECT_EQ(value_marks(said), value_marks(english_sentence(nth(i))));
      if (!same_everywhere(nth(i))) {
        EXPECT_NE(said, english_sentence(nth(i))) << "left in English";
      }
    }
    // --help fits a terminal in every language.
    std::istringstream help(help_text("dialout"));
    for (std::string line; std::getline(help, line);) {
      const auto characters = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
      EXPECT_LE(characters, 78) << line;
    }
  }
}

TEST_F(Translations, WhereNoCatalogFitsEverySentenceIsExactlyTheEnglish) {
  for (const std::string& locale : {std::string("C"), std::string("POSIX"), std::string("C.UTF-8"),
                                    locale_of("en_US"), locale_of(test::locale_name_of(language_without_catalog()))}) {
    SCOPED_TRACE(locale);
    const test::ProcessLocale in(locale);
    ASSERT_TRUE(in.set());
    EXPECT_EQ(sentence_language(), "en");
    for (std::size_t i = 0; i < kSentenceCount; ++i) EXPECT_EQ(sentence(nth(i)), english_sentence(nth(i)));
  }
}

// A sentence that counts takes the form its language gives the count, by the language's own
// rule: French counts none and one alike, English and German count none as several. The
// page gets it in the form for the count it fills in.
TEST_F(Translations, ACountedSentenceTakesTheFormItsLanguageGivesTheCount) {
  const auto chart = [](unsigned long seconds) {
    return sentence(Sentence::chart_of_series, seconds, {{"series", "x"}, {"seconds", std::to_string(seconds)}});
  };
  const struct {
    std::string locale;
    bool none_as_one;
  } languages[] = {{"C", false}, {locale_of(test::locale_name_of("de")), false}, {locale_of(test::locale_name_of("fr")), true}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    const test::ProcessLocale in(language.locale);
    ASSERT_TRUE(in.set());
    const auto without_number = [](std::string text, unsigned long n) {
      return text.replace(text.find(std::to_string(n)), std::to_string(n).size(), "#");
    };
    EXPECT_NE(without_number(chart(1), 1), without_number(chart(2), 2));
    EXPECT_EQ(without_number(chart(2), 2), without_number(chart(5), 5));
    EXPECT_EQ(without_number(chart(0), 0) == without_number(chart(1), 1), language.none_as_one);

    const std::string page_form = sentence(Sentence::chart_of_series, 2);
    EXPECT_NE(sentences_for_page({{Sentence::chart_of_series, 2}}).find(page_form), std::string::npos);
    EXPECT_EQ(sentences_for_page().find(page_form), std::string::npos);
  }
}

// A catalog that lacks an entry (a translation not finished yet): that sentence is said in
// English, the others in the language.
TEST_F(Translations, AnEntryACatalogLacksIsSaidInEnglish) {
  test::TemporaryWorkingDirectory folder;
  const std::string german = test::file_bytes(std::string(VEK_TEST_SOURCE_ROOT) + "/po/de.po");
  const std::string saved(english_sentence(Sentence::saved));
  // The entry as msgmerge writes it: the key, then the translation on a line of its own.
  const auto at = german.find("msgid \"" + saved + "\"\nmsgstr \"");
  ASSERT_NE(at, std::string::npos);
  const auto end = german.find('\n', german.find("msgstr", at)) + 1;
  std::ofstream(folder.path() / "de.po") << german.substr(0, at) << german.substr(end);
  fs::create_directories(folder.path() / "de" / "LC_MESSAGES");
  test::ChildOptions compile;
  compile.arguments = {"-o", (folder.path() / "de" / "LC_MESSAGES" / "vek-config.mo").string(),
                       (folder.path() / "de.po").string()};
  test::ChildProcess msgfmt("msgfmt", compile);
  const auto status = msgfmt.wait(std::chrono::seconds(30));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << msgfmt.standard_error();

  use_translations(folder.path().string());
  const test::ProcessLocale in(locale_of(test::locale_name_of("de")));
  ASSERT_TRUE(in.set());
  EXPECT_EQ(sentence(Sentence::saved), saved);
  EXPECT_NE(sentence(Sentence::save), english_sentence(Sentence::save));
  EXPECT_NE(sentences_for_page().find("\"saved\":\"" + saved + "\""), std::string::npos);
}

}  // namespace
}  // namespace vek
