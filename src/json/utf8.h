// UTF-8, decoded in one place: an input line is made valid before it is read
// as JSON (each maximal ill-formed subsequence becomes one U+FFFD, as
// browsers and the Unicode standard's recommended practice do), and texts
// are walked scalar by scalar.
#pragma once

#include <string>
#include <string_view>

namespace json {

// Repairs `text` in place; valid text (the usual case) is only scanned.
void repairUTF8(std::string& text);

// Whether `text` is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

// One Unicode scalar of a text: its value and its length in bytes.
struct Scalar {
  char32_t value;
  size_t length;
};

// The scalar that starts at byte `offset` of `text`. A byte that starts no
// well-formed sequence reads as U+FFFD of length 1, so that a walk over any
// text moves forward and ends.
Scalar scalarAt(std::string_view text, size_t offset);

// `text` without the scalars at its two ends for which `trimmed` is true.
std::string_view trimScalars(std::string_view text, bool (*trimmed)(char32_t));

}  // namespace json
