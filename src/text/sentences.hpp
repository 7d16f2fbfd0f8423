#pragma once
// The program's sentences: every text a person reads from it, in the window, on standard
// error and in --help, written once in sentences.def. The page receives them all when it
// loads (sentences_for_page); the host words its own lines with sentence(). They are in
// English until the host turns a catalog on (the desktop's gettext catalogs,
// gettext_catalogs.hpp; the browser's, given_catalog.hpp): from then on in the user's
// language, where its catalog (po/LANG.po, compiled) has them, and in English where it
// does not.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {

enum class Sentence {
#define SENTENCE(name, english) name,
#define SENTENCE_COUNTED(name, one, several) name,
#include "text/sentences.def"
#undef SENTENCE_COUNTED
#undef SENTENCE
};

// How many sentences there are: each Sentence lies below it.
inline constexpr std::size_t kSentenceCount = 0
#define SENTENCE(name, english) +1
#define SENTENCE_COUNTED(name, one, several) +1
#include "text/sentences.def"
#undef SENTENCE_COUNTED
#undef SENTENCE
    ;

// What goes where a sentence marks a value: {"port", "/dev/ttyUSB0"} fills "{port}".
using SentenceValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The language the sentences come in, as the page names it ("de", "fr", ...; "en").
std::string sentence_language();

// The sentence as the program words it, its values filled in; a counted sentence in its
// form for one.
std::string sentence(Sentence which, SentenceValues values = {});
// A counted sentence in the form the language gives `count` (a sentence that counts
// nothing has one form for every count).
std::string sentence(Sentence which, unsigned long count, SentenceValues values = {});

// The sentence's name (as the page knows it) and its English text, values unfilled (a
// counted sentence's form for one).
std::string_view sentence_name(Sentence which);
std::string_view english_sentence(Sentence which);
// A counted sentence's English form for several; empty for one that counts nothing.
std::string_view english_sentence_for_several(Sentence which);

// The counts of counted sentences that the page fills in itself, known when it is built
// (the test's seconds): {Sentence::chart_of_series, 2}.
using SentenceCounts = std::initializer_list<std::pair<Sentence, unsigned long>>;

// Every sentence under its name, as the program words it, as the text of a JSON object
// (values unfilled): the page fills them in as the host does (fill_values). A counted
// sentence comes in the form for its count in `counts`, or for one where it has none there.
std::string sentences_for_page(SentenceCounts counts = {});

// The items as a sentence lists them, by the language's list_comma and list_and ("a, b
// and c"), as the page lists the chart's series.
std::string in_words(const std::vector<std::string>& items);

// Fills "{name}" in the text with each value; a mark without a value stays as it is.
std::string fill_values(std::string_view text, SentenceValues values);

}  // namespace vek
