#pragma once
// The program's sentences: every text a person reads from it, in the window, on standard
// error and in --help, written once in sentences.def. The page receives them all when it
// loads (sentences_for_page); the host words its own lines with sentence().
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vek {

enum class Sentence {
#define SENTENCE(name, english) name,
#include "text/sentences.def"
#undef SENTENCE
};

// What goes where a sentence marks a value: {"port", "/dev/ttyUSB0"} fills "{port}".
using SentenceValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The sentence as the program words it, its values filled in.
std::string sentence(Sentence which, SentenceValues values = {});

// The sentence's name (as the page knows it) and its English text, values unfilled.
std::string_view sentence_name(Sentence which);
std::string_view english_sentence(Sentence which);

// Every sentence under its name, as the text of a JSON object (values unfilled): the
// page fills them in as the host does (fill_values).
std::string sentences_for_page();

// Fills "{name}" in the text with each value; a mark without a value stays as it is.
std::string fill_values(std::string_view text, SentenceValues values);

}  // namespace vek
