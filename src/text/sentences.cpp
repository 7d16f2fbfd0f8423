/*
 * Each Sentence value serves as an index into a table of names and English texts, and the name and
 * texts found there are the key for asking the catalog for a translation. The chosen form,
 * translated or English, then has its marks filled by fill_values. The page's JSON takes the same
 * route but skips the filling, so its marks reach the page intact.
 */
#include "text/sentences.hpp"

#include "base/quoted_text.hpp"
#include "text/catalog.hpp"

namespace vek {

namespace {

struct Entry {
  std::string_view name;
  std::string_view english;
  std::string_view english_for_several;  // empty for a sentence that counts nothing
};

// Row order must match the Sentence enum, since entry() casts the value straight to an index
// without a bounds check; both expand the same sentences.def, which keeps them in step.
constexpr Entry kSentences[] = {
#define SENTENCE(name, english) {#name, english, {}},
#define SENTENCE_COUNTED(name, one, several) {#name, one, several},
#include "text/sentences.def"
#undef SENTENCE_COUNTED
#undef SENTENCE
};

const Entry& entry(Sentence which) { return kSentences[static_cast<std::size_t>(which)]; }

// The form of the entry for the count in the user's language, where the catalog has it;
// English otherwise, which has one form for one and another for every other count.
std::string_view in_users_language(const Entry& entry, unsigned long count) {
  if (const auto translated = catalog::translated(entry.name, entry.english, entry.english_for_several, count)) {
    return *translated;
  }
  if (entry.english_for_several.empty()) return entry.english;
  return count == 1 ? entry.english : entry.english_for_several;
}

}  // namespace

std::string_view sentence_name(Sentence which) { return entry(which).name; }

std::string_view english_sentence(Sentence which) { return entry(which).english; }

std::string_view english_sentence_for_several(Sentence which) { return entry(which).english_for_several; }

// One pass from left to right: an inserted value is never scanned again, so a value that itself
// contains "{port}" comes out literally.
std::string fill_values(std::string_view text, SentenceValues values) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    if (text[at] == '{') {
      for (const auto& [name, value] : values) {
        // The name is compared first because the second substr would throw if its start lay past
        // the end of the text; a match guarantees that it does not.
        if (text.substr(at + 1, name.size()) == name && text.substr(at + 1 + name.size(), 1) == "}") {
          filled += value;
          // Skips the name and both braces: 6 characters for "{port}".
          at += name.size() + 2;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) filled += text[at++];
  }
  return filled;
}

std::string sentence_language() { return catalog::language(); }

std::string sentence(Sentence which, SentenceValues values) { return sentence(which, 1, values); }

std::string sentence(Sentence which, unsigned long count, SentenceValues values) {
  return fill_values(in_users_language(entry(which), count), values);
}

// For a, b, c the list grows from "a" through list_comma to "a, b", then list_and adds c; no items
// give an empty string.
std::string in_words(const std::vector<std::string>& items) {
  std::string listed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0) {
      listed = items[i];
    } else if (i + 1 < items.size()) {
      listed = sentence(Sentence::list_comma, {{"list", listed}, {"next", items[i]}});
    } else {
      listed = sentence(Sentence::list_and, {{"list", listed}, {"last", items[i]}});
    }
  }
  return listed;
}

std::string sentences_for_page(SentenceCounts counts) {
  const auto count_of = [&counts](std::size_t index) {
    // If a sentence is listed twice, the first count wins.
    for (const auto& [which, count] : counts) {
      if (static_cast<std::size_t>(which) == index) return count;
    }
    return 1ul;
  };
  std::string json = "{";
  for (std::size_t i = 0; i < std::size(kSentences); ++i) {
    if (json.size() > 1) json += ",";
    json += quoted_text(kSentences[i].name, QuotedFor::script) + ":" +
            quoted_text(in_users_language(kSentences[i], count_of(i)), QuotedFor::script);
  }
  json += "}";
  // It goes inside the page's script element, which "</script" would end.
  std::string safe;
  // Every "<" lies within a JSON string, where the escape reads back as the same character.
  for (const char c : json) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return safe;
}

}  // namespace vek
