// Cleaning and measuring the texts a client saves: the note's content keeps
// everything but NUL; a title becomes one trimmed line of at most 200
// user-perceived characters. Lengths are counted in extended grapheme clusters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "inbox/limits.h"

namespace inbox {

// `content` without its U+0000 characters; nothing else changes. Cleans the
// string it is given: pass it on with std::move to spare a copy.
std::string sanitizeContent(std::string content);

// `title` without C0 controls (so its lines are joined with nothing between
// them), trimmed of TAB and space separators (Zs) at both ends, then cut to its
// first kMaxTitleGraphemes clusters (the cut is not trimmed again). Nothing when
// no character is left after trimming.
std::optional<std::string> sanitizeTitle(std::string_view title);

// The number of extended grapheme clusters in `text`; 0 for an empty text.
size_t graphemeCount(std::string_view text);

// The start of `text` that holds its first `count` grapheme clusters (all of
// it when it has no more).
std::string_view firstGraphemes(std::string_view text, size_t count);

}  // namespace inbox
