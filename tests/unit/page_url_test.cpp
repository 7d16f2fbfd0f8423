/*
 * Checks percent encoding byte by byte, then the data URL that carries the page's HTML in that
 * encoding.
 */
#include "window/page_url.hpp"

#include <gtest/gtest.h>

#include "page/page_text.hpp"

namespace vek {
namespace {

TEST(PercentEncode, KeepsOnlyLettersDigitsAndFourMarks) {
  const struct {
    // A std::string, not a C string, so that the case holding a zero byte keeps both its bytes.
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {" !\"#$%&'()*+,/:;<=>?@[\\]^`{|}", "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"\n\r\t", "%0A%0D%09"},
      {std::string("\0\x7F", 2), "%00%7F"},
      {"caf\xC3\xA9", "caf%C3%A9"},       // UTF-8 is encoded byte by byte, upper-case hex
      {"\xFF\xFE", "%FF%FE"},             // bytes that are no UTF-8 at all pass through encoded
      {"<meta charset=\"utf-8\">", "%3Cmeta%20charset%3D%22utf-8%22%3E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.bytes), c.encoded) << c.bytes;
  }
}

TEST(PercentEncode, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string encoded = percent_encode(all);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  EXPECT_EQ(decoded, all);
  // 66 bytes stay single and the other 190 take three each, 636 in all; needless encoding would
  // survive the round trip but fails here.
  EXPECT_EQ(encoded.size(), 66u + 3u * (256u - 66u));  // 62 letters and digits plus "-._~"
}

TEST(PageDataUrl, IsTheDataPrefixAndTheEncodedPage) {
  EXPECT_EQ(page_data_url("<p>a b</p>"), "data:text/html,%3Cp%3Ea%20b%3C%2Fp%3E");
  const std::string url = page_data_url(page_text());
  EXPECT_EQ(url.rfind("data:text/html,", 0), 0u);
  // The search starts at 15, just past the prefix; a raw # would begin the URL's fragment and cut
  // the page short.
  EXPECT_EQ(url.find_first_of("<>\" #\n", 15), std::string::npos);
}

}  // namespace
}  // namespace vek
