// Makes an input line valid UTF-8 before it is read as JSON: each maximal
// ill-formed subsequence becomes one U+FFFD, as browsers and the Unicode
// standard's recommended practice do.
#pragma once

#include <string>

namespace json {

// Repairs `text` in place; valid text (the usual case) is only scanned.
void repairUTF8(std::string& text);

}  // namespace json
