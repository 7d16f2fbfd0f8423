// The README and the manual page quote what the program says about a port that cannot be
// opened: each sentence exactly as --help shows it (the program's own sentences), so that
// the documents cannot drift from the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/port_advice.hpp"
#include "support/file_bytes.hpp"

namespace vek {
namespace {

// Words separated by single spaces: how a sentence reads however a document wraps it.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string joined;
  for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// The text of a manual page as it reads: request lines dropped, "\-" a hyphen.
std::string manual_text(const std::string& roff) {
  std::istringstream in(roff);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".")) continue;
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    text += line + "\n";
  }
  return text;
}

TEST(Documents, QuoteThePortSentencesAsTheProgramSaysThem) {
  // The sentences --help shows for the usual group, after its first line.
  std::istringstream help(port_advice_for_help("dialout"));
  std::vector<std::string> sentences;
  std::string line;
  std::getline(help, line);
  while (std::getline(help, line)) sentences.push_back(words(line));
  ASSERT_EQ(sentences.size(), 4u);

  const std::string root = VEK_TEST_SOURCE_ROOT;
  const struct {
    const char* name;
    std::string text;
  } documents[] = {
      {"README.md", words(test::file_bytes(root + "/README.md"))},
      {"vek-config.1", words(manual_text(test::file_bytes(root + "/packaging/doc/vek-config.1")))},
  };
  for (const auto& document : documents) {
    for (const std::string& sentence : sentences) {
      EXPECT_NE(document.text.find(sentence), std::string::npos) << document.name << " does not say: " << sentence;
    }
  }
}

}  // namespace
}  // namespace vek
