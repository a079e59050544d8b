// The request loop: reads stdin line by line and writes each answer as one
// line on stdout, strictly one message at a time. It is the only writer of
// standard output. A line longer than kMaxLineBytes is refused unread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/services.h"

namespace app {

// The longest line read: a note of 100,000 grapheme clusters, each a long
// emoji sequence written as \uXXXX escapes, fits about three times over.
inline constexpr size_t kMaxLineBytes = 32 * 1024 * 1024;

// The answer line to `line`, without its LF, valid until the next call.
using LineAnswerer = std::function<std::optional<std::string_view>(std::string& line)>;

// Runs until `inputFile` ends or can no longer be read. A line that is
// refused unread (too long, or beyond the memory left) is answered with an
// error and the null id, and logged.
void runRequestLoop(platform::FileRef inputFile, platform::FileRef outputFile, const LineAnswerer& answer,
                    const platform::Log& log);

}  // namespace app
