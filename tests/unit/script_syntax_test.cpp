/*
 * Pins down how values become script source for the page: strings are quoted and escaped, and
 * page_call joins finished arguments into one call on the vek object. page_call inserts arguments
 * as they stand, so text must go through script_string_literal first.
 */
#include "commands/script_syntax.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vek {
namespace {

TEST(ScriptStringLiteral, EscapesExactlyWhatCouldEndOrBreakTheLiteral) {
  // The explicit length 5 keeps the NUL inside the string. Bytes that are not valid UTF-8 become
  // U+FFFD: one for the lone FF, one for the cut-off sequence E2 82.
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", R"("")"},
      {"COM7", R"("COM7")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dev)", R"("C:\\dev")"},
      {"a\nb\r\t\x01\x1f", R"("a\u000ab\u000d\u0009\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"</script><b>", R"("</script><b>")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \x7F", "\"caf\xC3\xA9 \xE2\x82\xAC \x7F\""},
      {"bad\xFF" "end\xE2\x82", "\"bad\xEF\xBF\xBD" "end\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script_string_literal(c.text), c.literal) << c.text;
  }
}

TEST(ScriptStringLiteral, ParsesBackToTheTextAsJson) {
  // Mixes quotes, control characters, U+2028 and a four-byte character, so that escaping one
  // cannot spoil another.
  const std::string hostile = "\"\\'\n\r\x1b</script>\xE2\x80\xA8\xF0\x9F\x98\x80";
  EXPECT_EQ(nlohmann::json::parse(script_string_literal(hostile)).get<std::string>(), hostile);
}

TEST(PageCall, WritesFunctionAndArgumentsSeparatedByCommaAndSpace) {
  EXPECT_EQ(page_call("discovered", {script_string_literal("-")}), R"(vek.discovered("-"))");
  EXPECT_EQ(page_call("enable_gun_motion_test", {script_bool(true)}), "vek.enable_gun_motion_test(true)");
  EXPECT_EQ(page_call("firmware_progress", {"1024", "1025", "null"}), "vek.firmware_progress(1024, 1025, null)");
  EXPECT_EQ(page_call("device_gone", {}), "vek.device_gone()");
}

}  // namespace
}  // namespace vek
