// The browser's catalog: a sentence in the language it names, a counted one in the form
// its table gives for the count (from 200 on, the form of its last two digits from 100 on),
// English for what it lacks and for a text that is no catalog.
#include "text/given_catalog.hpp"

#include <gtest/gtest.h>

#include "text/sentences.hpp"

namespace vek {
namespace {

TEST(GivenCatalog, TranslatesByNameAndCountsByItsTable) {
  std::string by_count(kTabulatedCounts, '1');
  by_count[0] = by_count[1] = '0';
  by_count[101] = '0';
  const std::string catalog = R"({"language":"fr","sentences":{"searching":"Recherche du VEK...",)"
                              R"("port_not_a_vek":{"forms":["{ports} un","{ports} plusieurs"],"by_count":")" +
                              by_count + R"("}}})";
  ASSERT_TRUE(use_catalog(catalog));
  EXPECT_EQ(sentence_language(), "fr");
  EXPECT_EQ(sentence(Sentence::searching), "Recherche du VEK...");
  EXPECT_EQ(sentence(Sentence::port_not_a_vek, 1, {{"ports", "p"}}), "p un");
  EXPECT_EQ(sentence(Sentence::port_not_a_vek, 2, {{"ports", "p"}}), "p plusieurs");
  EXPECT_EQ(sentence(Sentence::port_not_a_vek, 301, {{"ports", "p"}}), "p un") << "301 counts as 101";
  EXPECT_EQ(sentence(Sentence::saved), english_sentence(Sentence::saved)) << "what it lacks stays English";

  EXPECT_FALSE(use_catalog("{\"sentences\": 1}"));
  EXPECT_FALSE(use_catalog("not json"));
  EXPECT_EQ(sentence_language(), "fr") << "a text that is no catalog leaves the one in use";
  ASSERT_TRUE(use_catalog(R"({"language":"en","sentences":{}})"));
  EXPECT_EQ(sentence(Sentence::searching), english_sentence(Sentence::searching));
}

}  // namespace
}  // namespace vek
