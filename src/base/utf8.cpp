/*
 * Checks and repairs UTF-8 with one shared scanner, sequence_length. is_valid_utf8 stops at the
 * first 0 it returns, while to_valid_utf8 writes U+FFFD there, skips `bad` bytes and scans on.
 */
#include "base/utf8.hpp"

namespace vek {

namespace {

// Length of the well-formed sequence starting at bytes[i], or 0 with `bad` set to the
// length of the maximal subpart to replace.
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  // These bounds are narrowed for the second byte only: after E0 and F0 to refuse overlong forms,
  // after ED surrogates, after F4 codes above U+10FFFF.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 and above: replaced alone, as bad is still 1.
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return 0;
    const unsigned char next = byte(i + k);
    if (next < lower || next > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    // Counts the lead and the followers accepted so far: E2 82 41 fails at 41 with bad at 2, so 41
    // is scanned afresh and kept.
    bad = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_length(bytes, i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_length(bytes, i, bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace vek
