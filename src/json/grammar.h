// The bytes of JSON's grammar and the server's rule for an integer only
// checked, shared by the whole reader, the quick pass over a flat object and
// the request reader's integer ids, so that all three read the same texts.
#pragma once

#include <array>
#include <cstddef>

namespace json {

// The bytes below `limit` that stand for themselves in a string: all but the
// quote, the escape character and the control characters.
constexpr std::array<bool, 256> plainStringBytes(int limit) {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < limit; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `count` digits from `digits`, followed by no fraction or exponent,
// are an integer settled by its digits alone: one digit, or no leading zero
// and too few digits to leave a double's range.
inline bool integerSettledByDigits(const char* digits, std::ptrdiff_t count) {
  return count == 1 || (count > 1 && count < 300 && *digits != '0');
}
inline bool startsFractionOrExponent(char c) { return c == '.' || c == 'e' || c == 'E'; }

}  // namespace json
