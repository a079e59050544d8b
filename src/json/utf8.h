// Makes an input line valid UTF-8 before it is read as JSON: each maximal
// ill-formed subsequence becomes one U+FFFD, as browsers and the Unicode
// standard's recommended practice do. Also cuts valid text short at a
// character boundary, as log lines need.
#pragma once

#include <string>
#include <string_view>

namespace json {

// Repairs `text` in place; valid text (the usual case) is only scanned.
void repairUTF8(std::string& text);

// The longest start of valid UTF-8 `text` that has at most `maxBytes` bytes
// and ends at a character boundary.
std::string_view utf8Prefix(std::string_view text, size_t maxBytes);

// A text that came from the client, for a log line: whole up to
// kLoggedClientTextBytes, else its start up to there, then "…" and its
// length in bytes. What is stored or answered keeps the text whole.
inline constexpr size_t kLoggedClientTextBytes = 256;
std::string shortenedForLog(std::string_view clientText);

}  // namespace json
