// VekSettings from the page's JSON text, read through nlohmann-json's SAX interface so
// that a duplicate key, a fraction or an out-of-range mode is an error instead of being
// silently merged, rounded or truncated as a document reader would.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "device/settings.hpp"

namespace vek {

namespace {

// A text that is not a settings record: the reason goes with it.
Error rejected(std::string why) { return Error(std::errc::invalid_argument, std::move(why)); }

using Json = nlohmann::json;

enum class Field { firing_mode, wifi_mode, name, other };

constexpr std::string_view field_name(Field field) {
  switch (field) {
    case Field::firing_mode:
      return "firing_mode";
    case Field::wifi_mode:
      return "wifi_mode";
    case Field::name:
      return "name";
    case Field::other:
      break;
  }
  return "";
}

Field field_for_key(std::string_view key) {
  for (Field field : {Field::firing_mode, Field::wifi_mode, Field::name}) {
    if (key == field_name(field)) return field;
  }
  return Field::other;
}

// The array form lists the fields in declaration order.
constexpr Field kArrayFields[] = {Field::firing_mode, Field::wifi_mode, Field::name};
constexpr std::size_t kFieldCount = std::size(kArrayFields);

class SettingsReader final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return wrong_type("null"); }
  bool boolean(bool) override { return wrong_type("a boolean"); }
  bool number_integer(number_integer_t value) override {
    // The lexer hands only numbers written with a minus sign here, "-0" included.
    const unsigned long long magnitude = 0ULL - static_cast<unsigned long long>(value);
    return wrong_value("-" + std::to_string(magnitude));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > 255) return wrong_value(std::to_string(value));
    return scalar([&](Field field) { return set_mode(field, static_cast<std::uint8_t>(value)); },
                  "an integer");
  }
  bool number_float(number_float_t, const string_t& written) override {
    return wrong_value(written);
  }
  bool string(string_t& value) override {
    return scalar(
        [&](Field field) {
          if (field != Field::name) return fail(type_error("a string", field));
          name_ = std::move(value);
          return true;
        },
        "a string");
  }
  bool binary(binary_t&) override { return wrong_type("binary data"); }

  bool start_object(std::size_t) override { return open(Form::object, "an object"); }
  bool start_array(std::size_t) override { return open(Form::array, "an array"); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;  // inside a skipped member
    current_ = field_for_key(key);
    if (current_ == Field::other) return true;
    if (seen_[index(current_)]) return fail("duplicate field `" + std::string(field_name(current_)) + "`");
    seen_[index(current_)] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    return fail(error.what());
  }

  Result<VekSettings> result() && {
    if (error_) return failure(rejected(std::move(*error_)));
    if (!complete_) return failure(rejected("incomplete JSON text"));
    return VekSettings{*firing_mode_, *wifi_mode_, std::move(*name_)};
  }

 private:
  enum class Form { none, object, array };

  static std::size_t index(Field field) { return static_cast<std::size_t>(field); }

  bool fail(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }

  // The field that a value at the top level of the container belongs to.
  std::optional<Field> target_of_next_value() {
    if (form_ == Form::object) return current_;
    if (elements_ == kFieldCount) {
      fail("invalid length, expected struct VekSettings with 3 elements, got more");
      return std::nullopt;
    }
    return kArrayFields[elements_++];
  }

  // A scalar at the top level, in a settings member or element, or inside a skipped member.
  template <typename Store>
  bool scalar(Store store, std::string_view what) {
    if (depth_ == 0) return fail("invalid type: " + std::string(what) + ", expected struct VekSettings");
    if (depth_ > 1) return true;
    const std::optional<Field> field = target_of_next_value();
    if (!field) return false;
    if (*field == Field::other) return true;
    return store(*field);
  }

  bool wrong_type(std::string_view what) {
    return scalar([&](Field field) { return fail(type_error(what, field)); }, what);
  }

  // A number that no mode can hold: still skipped when it is inside another member.
  bool wrong_value(const std::string& written) {
    return scalar(
        [&](Field field) {
          if (field == Field::name) return fail("invalid type: number " + written + ", expected a string");
          return fail("invalid value: " + written + " for `" + std::string(field_name(field)) +
                      "`, expected an integer from 0 to 255");
        },
        "a number");
  }

  static std::string type_error(std::string_view what, Field field) {
    const char* expected = field == Field::name ? "a string" : "an integer from 0 to 255";
    return "invalid type: " + std::string(what) + " for `" + std::string(field_name(field)) +
           "`, expected " + expected;
  }

  bool set_mode(Field field, std::uint8_t value) {
    if (field == Field::name) return fail(type_error("an integer", field));
    (field == Field::firing_mode ? firing_mode_ : wifi_mode_) = value;
    return true;
  }

  bool open(Form form, std::string_view what) {
    if (depth_ == 0) {
      form_ = form;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      const std::optional<Field> field = target_of_next_value();
      if (!field) return false;
      if (*field != Field::other) return fail(type_error(what, *field));
    }
    ++depth_;  // an unknown member's value, skipped whatever it holds
    return true;
  }

  bool close() {
    if (--depth_ > 0) return true;
    if (form_ == Form::array && elements_ < kFieldCount) {
      return fail("invalid length " + std::to_string(elements_) +
                  ", expected struct VekSettings with 3 elements");
    }
    // Missing keys are reported in field order.
    if (!firing_mode_) return fail("missing field `firing_mode`");
    if (!wifi_mode_) return fail("missing field `wifi_mode`");
    if (!name_) return fail("missing field `name`");
    complete_ = true;
    return true;
  }

  Form form_ = Form::none;
  std::size_t depth_ = 0;
  Field current_ = Field::other;
  std::size_t elements_ = 0;
  bool seen_[kFieldCount] = {};
  bool complete_ = false;
  std::optional<std::uint8_t> firing_mode_;
  std::optional<std::uint8_t> wifi_mode_;
  std::optional<std::string> name_;
  std::optional<std::string> error_;
};

}  // namespace

Result<VekSettings> VekSettings::from_json(std::string_view text) {
  // RFC 8259 allows surrounding whitespace only; the reader would skip a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return failure(rejected("a byte order mark is not JSON whitespace"));
  // The reader takes a NUL byte for the end of the input and would accept whatever
  // follows it; JSON text never holds one, not even inside a string.
  if (text.find('\0') != std::string_view::npos) return failure(rejected("a NUL byte is not JSON text"));
  SettingsReader reader;
  // strict: the value must be followed by nothing but whitespace.
  Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                  /*strict=*/true, /*ignore_comments=*/false);
  return std::move(reader).result();
}

}  // namespace vek
