// The quick read of a flat object: one whose values are all ASCII strings
// without escapes, integers settled by their digits or literals, as a
// request's envelope without params is. One pass that builds and recurses
// into nothing, inlined into its caller with the caller's handling of members.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "json/grammar.h"

namespace json {

namespace flat_object_detail {

// The quick pass takes strings of ASCII only.
constexpr auto kPlainASCII = plainStringBytes(0x80);

// The end of an integer settled by its digits that starts at `at`, in text
// that ends in a NUL, as a std::string does; null when no such integer
// starts there.
inline const char* settledIntegerEnd(const char* at) {
  if (*at == '-') ++at;
  const char* const digits = at;
  while (isDigit(*at)) ++at;
  return integerSettledByDigits(digits, at - digits) && !startsFractionOrExponent(*at) ? at : nullptr;
}

}  // namespace flat_object_detail

// Reads `text` as a flat object and hands each member's key and value text
// (a string's with its quotes) to `onMember(key, text)`, in order. It reads
// a subset of what JSONReader::readMemberTexts reads, to the same keys and
// texts; false for anything else (a nested value, an escape, a byte above
// ASCII, a fraction, any fault), which that reader then decides, so what is
// readable stays exactly the same. A text it reads is ASCII, so valid UTF-8
// as it stands. `onMember` may have been called before a false.
// The NUL that a std::string keeps after its text is neither space, digit,
// structure nor a string's plain byte: it ends each run without a look at
// the end.
template <class OnMember>
bool readFlatObject(const std::string& text, OnMember&& onMember) {
  using namespace flat_object_detail;
  const char* p = text.c_str();
  const char* const end = p + text.size();
  const auto skipSpace = [](const char* at) {
    while (static_cast<unsigned char>(*at) <= ' ' && isSpace(*at)) ++at;
    return at;
  };
  // Past a string's plain bytes, from after its opening quote; null unless
  // its closing quote follows them.
  const auto plainString = [](const char* at) -> const char* {
    while (kPlainASCII[static_cast<unsigned char>(*at)]) ++at;
    return *at == '"' ? at + 1 : nullptr;
  };
  const auto literal = [&](const char* at, std::string_view word) -> const char* {
    return static_cast<size_t>(end - at) >= word.size() && std::memcmp(at, word.data(), word.size()) == 0
               ? at + word.size()
               : nullptr;
  };
  p = skipSpace(p);
  if (*p != '{') return false;
  p = skipSpace(p + 1);
  if (*p != '}') {
    for (;;) {
      if (*p != '"') return false;
      const char* const key = p + 1;
      if (!(p = plainString(key))) return false;
      const std::string_view keyText(key, static_cast<size_t>(p - 1 - key));
      p = skipSpace(p);
      if (*p != ':') return false;
      const char* const value = skipSpace(p + 1);
      switch (*value) {
        case '"': p = plainString(value + 1); break;
        case 't': p = literal(value, "true"); break;
        case 'f': p = literal(value, "false"); break;
        case 'n': p = literal(value, "null"); break;
        // An integer as the whole reader settles one only checked.
        default: p = settledIntegerEnd(value); break;
      }
      if (!p) return false;
      onMember(keyText, std::string_view(value, static_cast<size_t>(p - value)));
      p = skipSpace(p);
      if (*p == '}') break;
      if (*p != ',') return false;
      p = skipSpace(p + 1);
    }
  }
  return skipSpace(p + 1) == end;
}

}  // namespace json
