#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "device/settings.hpp"

namespace vek {
namespace {

struct FromJsonCase {
  std::string_view text;
  // The record read, or none when the text must be rejected.
  std::optional<VekSettings> expected;
  // A part of the error text that must appear (only for rejected texts).
  std::string_view error_part = {};
};

VekSettings settings(std::uint8_t firing, std::uint8_t wifi, std::string name = {}) {
  return VekSettings{firing, wifi, std::move(name)};
}

TEST(VekSettingsFromJson, AcceptsAndRejectsExactlyWhatTheStrictReaderShould) {
  using namespace std::string_view_literals;
  const FromJsonCase cases[] = {
      // What the page sends.
      {R"({"firing_mode":1,"wifi_mode":0,"name":""})", settings(1, 0)},
      // Any member order, surrounding whitespace of the four JSON kinds.
      {" \t\r\n{ \"name\" : \"x\" , \"wifi_mode\" : 2 , \"firing_mode\" : 0 }\n\t ", settings(0, 2, "x")},
      // Unknown members are skipped whatever they hold, nested keys with our names too.
      {R"({"name":"","extra":[{"firing_mode":"no","deep":[[{}]]}],"wifi_mode":3,"firing_mode":0})",
       settings(0, 3)},
      {R"({"a":null,"b":true,"c":-1.5e3,"d":"s","firing_mode":255,"wifi_mode":255,"name":"n","e":1e300})",
       settings(255, 255, "n")},
      // An unknown key may repeat; only the three fields must be unique.
      {R"({"x":1,"x":2,"firing_mode":1,"wifi_mode":0,"name":""})", settings(1, 0)},
      // Escapes in the name are decoded.
      {R"({"firing_mode":1,"wifi_mode":0,"name":"a\"b\\c\n\u00e9\ud83d\ude00"})",
       settings(1, 0, "a\"b\\c\n\xC3\xA9\xF0\x9F\x98\x80")},
      // The array form, in field order.
      {R"([1,0,""])", settings(1, 0)},
      {R"( [ 0 , 7 , "vek" ] )", settings(0, 7, "vek")},

      // Modes: integers 0..255 only.
      {R"({"firing_mode":256,"wifi_mode":0,"name":""})", std::nullopt, "256"},
      {R"({"firing_mode":1.0,"wifi_mode":0,"name":""})", std::nullopt, "1.0"},
      {R"({"firing_mode":1e0,"wifi_mode":0,"name":""})", std::nullopt, "1e0"},
      {R"({"firing_mode":-1,"wifi_mode":0,"name":""})", std::nullopt, "-1"},
      {R"({"firing_mode":-0,"wifi_mode":0,"name":""})", std::nullopt, "-0"},
      {R"({"firing_mode":1,"wifi_mode":99999999999999999999999,"name":""})", std::nullopt, "wifi_mode"},
      {R"({"firing_mode":"1","wifi_mode":0,"name":""})", std::nullopt, "firing_mode"},
      {R"({"firing_mode":true,"wifi_mode":0,"name":""})", std::nullopt, "firing_mode"},
      {R"({"firing_mode":null,"wifi_mode":0,"name":""})", std::nullopt, "firing_mode"},
      {R"({"firing_mode":[1],"wifi_mode":0,"name":""})", std::nullopt, "firing_mode"},
      // A number beyond the range of a double cannot be read, even in a member that would
      // be skipped (RFC 8259 lets a reader limit the range of numbers).
      {R"({"firing_mode":1,"wifi_mode":0,"name":"","e":1e999})", std::nullopt, "1e999"},
      {R"({"firing_mode":01,"wifi_mode":0,"name":""})", std::nullopt},
      {R"({"firing_mode":+1,"wifi_mode":0,"name":""})", std::nullopt},
      // The name must be a string.
      {R"({"firing_mode":1,"wifi_mode":0,"name":0})", std::nullopt, "name"},
      {R"({"firing_mode":1,"wifi_mode":0,"name":{}})", std::nullopt, "name"},
      {R"({"firing_mode":1,"wifi_mode":0,"name":"\ud800"})", std::nullopt},
      {"{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\xC3\x28\"}", std::nullopt},
      {"{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"a\nb\"}", std::nullopt},
      // Duplicates of the three keys.
      {R"({"firing_mode":1,"wifi_mode":0,"name":"","firing_mode":1})", std::nullopt, "duplicate field `firing_mode`"},
      {R"({"name":"","firing_mode":1,"wifi_mode":0,"name":""})", std::nullopt, "duplicate field `name`"},
      // Missing keys, reported in field order.
      {R"({"firing_mode":1,"wifi_mode":0})", std::nullopt, "missing field `name`"},
      {R"({"name":""})", std::nullopt, "missing field `firing_mode`"},
      {R"({"name":"","firing_mode":1})", std::nullopt, "missing field `wifi_mode`"},
      {"{}", std::nullopt, "missing field `firing_mode`"},
      // Array form: exactly three elements with the same value rules.
      {R"([1,0])", std::nullopt, "expected struct VekSettings with 3 elements"},
      {R"([])", std::nullopt, "expected struct VekSettings with 3 elements"},
      {R"([1,0,"",4])", std::nullopt, "expected struct VekSettings with 3 elements"},
      {R"([1,"0",""])", std::nullopt, "wifi_mode"},
      {R"([1,0,[]])", std::nullopt, "name"},
      {R"([[1],0,""])", std::nullopt, "firing_mode"},
      // Other values, trailing text, not JSON at all.
      {"1", std::nullopt},
      {R"("text")", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {R"({"firing_mode":1,"wifi_mode":0,"name":""} x)", std::nullopt},
      {R"({"firing_mode":1,"wifi_mode":0,"name":""}{})", std::nullopt},
      {R"([1,0,""],)", std::nullopt},
      {"{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}\0"sv, std::nullopt},
      {"{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}\0garbage"sv, std::nullopt},
      {"{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"a\0b\"}"sv, std::nullopt},
      {"\xEF\xBB\xBF{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}", std::nullopt},
      {"\f{\"firing_mode\":1,\"wifi_mode\":0,\"name\":\"\"}", std::nullopt},
      {R"({"firing_mode":1,"wifi_mode":0,"name":"",})", std::nullopt},
      {R"({"firing_mode":1,"wifi_mode":0,"name":"" /* c */})", std::nullopt},
      {R"({firing_mode:1,wifi_mode:0,name:""})", std::nullopt},
      {R"({'firing_mode':1,'wifi_mode':0,'name':''})", std::nullopt},
      {R"({"firing_mode":1,"wifi_mode":0,"name":"")", std::nullopt},
  };
  for (const FromJsonCase& c : cases) {
    const auto result = VekSettings::from_json(c.text);
    if (c.expected) {
      ASSERT_TRUE(result) << testing::PrintToString(c.text) << " -> " << result.error();
      EXPECT_EQ(*result, *c.expected) << testing::PrintToString(c.text);
    } else {
      ASSERT_FALSE(result) << testing::PrintToString(c.text);
      const std::string& error = result.error().detail();
      EXPECT_FALSE(error.empty()) << testing::PrintToString(c.text);
      EXPECT_NE(error.find(c.error_part), std::string::npos)
          << testing::PrintToString(c.text) << " -> " << error;
    }
  }
}

TEST(VekSettingsToJson, IsCompactInFieldOrderWithTheJsonEscapes) {
  const struct {
    VekSettings settings;
    std::string_view json;
  } cases[] = {
      {settings(1, 0), R"({"firing_mode":1,"wifi_mode":0,"name":""})"},
      {settings(255, 17, "vek"), R"({"firing_mode":255,"wifi_mode":17,"name":"vek"})"},
      {settings(0, 0, "line\n\"quoted\""), R"({"firing_mode":0,"wifi_mode":0,"name":"line\n\"quoted\""})"},
      {settings(0, 0, "\\ \b\f\r\t"), R"({"firing_mode":0,"wifi_mode":0,"name":"\\ \b\f\r\t"})"},
      {settings(0, 0, std::string("\x00\x01\x1b\x1f", 4)),
       R"({"firing_mode":0,"wifi_mode":0,"name":"\u0000\u0001\u001b\u001f"})"},
      // DEL, U+00E9, U+2028 and astral characters are written as they are.
      {settings(0, 0, "\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80 /"),
       "{\"firing_mode\":0,\"wifi_mode\":0,\"name\":\"\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80 /\"}"},
      // A name that is not UTF-8 cannot make the writer fail.
      {settings(0, 0, "a\xFFz"), "{\"firing_mode\":0,\"wifi_mode\":0,\"name\":\"a\xEF\xBF\xBDz\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.settings.to_json(), c.json);
  }
}

TEST(VekSettingsToJson, ReadsBackWhatItWrites) {
  for (const VekSettings& original :
       {settings(1, 0), settings(0, 255, "\"\\\n\x01\x7F\xC3\xA9"), settings(7, 8, "plain")}) {
    const auto round_trip = VekSettings::from_json(original.to_json());
    ASSERT_TRUE(round_trip) << original.to_json();
    EXPECT_EQ(*round_trip, original);
  }
}

TEST(VekSettingsToString, IsTheOneLineDiagnosticForm) {
  const struct {
    VekSettings settings;
    std::string_view text;
  } cases[] = {
      {settings(1, 0), R"(VekSettings { firing_mode: 1, wifi_mode: 0, name: "" })"},
      {settings(255, 42, "vek"), R"(VekSettings { firing_mode: 255, wifi_mode: 42, name: "vek" })"},
      {settings(0, 0, "a\"b\\c"), R"(VekSettings { firing_mode: 0, wifi_mode: 0, name: "a\"b\\c" })"},
      // Control characters never break the line: C0, DEL and C1 alike.
      {settings(0, 0, "1\n2\r3\t4\x01" "5\x7F" "6\xC2\x85" "7"),
       R"(VekSettings { firing_mode: 0, wifi_mode: 0, name: "1\n2\r3\t4\u00015\u007f6\u00857" })"},
      {settings(0, 0, "\xC3\xA9"), "VekSettings { firing_mode: 0, wifi_mode: 0, name: \"\xC3\xA9\" }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.settings.to_string(), c.text);
  }
}

}  // namespace
}  // namespace vek
