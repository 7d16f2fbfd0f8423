#include "text/sentences.hpp"

#include "base/quoted_text.hpp"

namespace vek {

namespace {

struct Entry {
  std::string_view name;
  std::string_view english;
};

constexpr Entry kSentences[] = {
#define SENTENCE(name, english) {#name, english},
#include "text/sentences.def"
#undef SENTENCE
};

const Entry& entry(Sentence which) { return kSentences[static_cast<std::size_t>(which)]; }

}  // namespace

std::string_view sentence_name(Sentence which) { return entry(which).name; }

std::string_view english_sentence(Sentence which) { return entry(which).english; }

std::string fill_values(std::string_view text, SentenceValues values) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    if (text[at] == '{') {
      for (const auto& [name, value] : values) {
        if (text.substr(at + 1, name.size()) == name && text.substr(at + 1 + name.size(), 1) == "}") {
          filled += value;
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

std::string sentence(Sentence which, SentenceValues values) {
  return fill_values(english_sentence(which), values);
}

std::string sentences_for_page() {
  std::string json = "{";
  for (const Entry& sentence : kSentences) {
    if (json.size() > 1) json += ",";
    json += quoted_text(sentence.name, QuotedFor::script) + ":" + quoted_text(sentence.english, QuotedFor::script);
  }
  json += "}";
  // It goes inside the page's script element, which "</script" would end.
  std::string safe;
  for (const char c : json) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return safe;
}

}  // namespace vek
