// Writes the browser's catalog of one language (text/given_catalog.hpp says its form) on
// standard output, from the desktop's catalogs in FOLDER: every sentence gettext translates,
// under its name; a counted one with the form gettext gives for each count.
//   vek-web-catalog FOLDER LANGUAGE > LANGUAGE.json
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/quoted_text.hpp"
#include "text/gettext_catalogs.hpp"
#include "text/given_catalog.hpp"
#include "text/sentences.hpp"

int main(int argc, char** argv) {
  using namespace vek;
  if (argc != 3) {
    std::fprintf(stderr, "usage: vek-web-catalog FOLDER LANGUAGE\n");
    return 2;
  }
  // LANGUAGE chooses the catalog; gettext heeds it in any locale but the plain C one.
  ::setenv("LANGUAGE", argv[2], 1);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    std::fprintf(stderr, "vek-web-catalog: no C.UTF-8 locale\n");
    return 1;
  }
  use_translations(argv[1]);
  std::string json = "{\"language\":" + quoted_text(sentence_language(), QuotedFor::script) + ",\"sentences\":{";
  bool first = true;
  const auto add = [&](Sentence which, const std::string& value) {
    json += std::string(first ? "" : ",") + quoted_text(sentence_name(which), QuotedFor::script) + ":" + value;
    first = false;
  };
  for (std::size_t i = 0; i < kSentenceCount; ++i) {
    const auto which = static_cast<Sentence>(i);
    if (english_sentence_for_several(which).empty()) {
      const std::string translated = sentence(which);
      if (translated != english_sentence(which)) add(which, quoted_text(translated, QuotedFor::script));
      continue;
    }
    std::vector<std::string> forms;
    std::string by_count;
    for (unsigned long count = 0; count < kTabulatedCounts; ++count) {
      const std::string form = sentence(which, count);
      std::size_t at = 0;
      while (at < forms.size() && forms[at] != form) ++at;
      if (at == forms.size()) forms.push_back(form);
      by_count += static_cast<char>('0' + at);
    }
    std::string listed;
    for (const std::string& form : forms) listed += (listed.empty() ? "" : ",") + quoted_text(form, QuotedFor::script);
    add(which, "{\"forms\":[" + listed + "],\"by_count\":\"" + by_count + "\"}");
  }
  json += "}}\n";
  std::fputs(json.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
