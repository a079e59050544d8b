#include "json/utf8.h"

#include <simdjson.h>

namespace json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The number of bytes of the well-formed sequence that starts at `i`, or 0
// when none does. Sets `invalidLength` to the length of the maximal ill-formed
// subsequence (at least 1) in that case.
size_t wellFormedLength(std::string_view s, size_t i, size_t& invalidLength) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;      // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;     // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;      // no overlong forms
    if (lead == 0xF4) secondHigh = 0x8F;     // nothing above U+10FFFF
  } else {
    invalidLength = 1;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char low = k == 1 ? secondLow : 0x80, high = k == 1 ? secondHigh : 0xBF;
    if (i + k >= s.size() || byte(i + k) < low || byte(i + k) > high) {
      invalidLength = k;
      return 0;
    }
  }
  return length;
}

}  // namespace

bool isValidUTF8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

Scalar scalarAt(std::string_view text, size_t offset) {
  size_t invalidLength = 0;
  const size_t length = wellFormedLength(text, offset, invalidLength);
  if (length == 0) return {0xFFFD, 1};
  const auto byte = [&](size_t k) { return char32_t{static_cast<unsigned char>(text[offset + k])}; };
  // The lead byte's payload bits, then six bits from each continuation byte.
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = byte(0) & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) value = value << 6 | (byte(k) & 0x3F);
  return {value, length};
}

void repairUTF8(std::string& text) {
  if (isValidUTF8(text)) return;
  std::string repaired;
  repaired.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    size_t invalidLength = 0;
    if (size_t length = wellFormedLength(text, i, invalidLength)) {
      repaired.append(text, i, length);
      i += length;
    } else {
      repaired += kReplacement;
      i += invalidLength;
    }
  }
  text = std::move(repaired);
}

}  // namespace json
