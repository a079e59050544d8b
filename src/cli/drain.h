// The drain: moves every pending entry out of inbox-pending.jsonl, into one
// Markdown file per note in a directory, or verbatim onto a JSON-lines file.
// Crash-safe: the exports are written and flushed (files, then their
// directory) before the pending file is emptied, under the exclusive lock, and
// flushed; a re-run after a crash finds what was already exported (a note by
// its whole text, a line at the end of a target by its bytes) instead of
// writing it twice.
#pragma once

#include <string>
#include <string_view>

#include "cli/output.h"

namespace cli {

// The file beside the exports that takes every entry that is not exported
// as such: audit rows (in a directory drain) and unreadable or torn lines.
inline constexpr std::string_view kSetAsideFileName = "mirrow-set-aside.jsonl";

// `mirrow-inbox drain --to DIRECTORY`.
Status drainToDirectory(const std::string& directory, const Output& output);

// `mirrow-inbox drain --jsonl FILE`: rows appended to FILE, unreadable lines
// to the set-aside file in FILE's directory.
Status drainToJsonLines(const std::string& file, const Output& output);

}  // namespace cli
