// Texts bound for the diagnostic log: a text that came from the client is
// shortened there (the inbox row and the answer keep it whole), and a line
// too long for one write is cut, never inside a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest start of valid UTF-8 `text` that has at most `maxBytes` bytes
// and ends at a character boundary.
std::string_view utf8Prefix(std::string_view text, size_t maxBytes);

// A text that came from the client, for a log line: whole up to
// kLoggedClientTextBytes, else its start up to there, then "…" and its
// length in bytes.
inline constexpr size_t kLoggedClientTextBytes = 256;
std::string shortenedForLog(std::string_view clientText);

}  // namespace platform
