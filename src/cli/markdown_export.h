// A saved note as a Markdown file: its name (readable, safe on any file
// system, unique through the row id) and its text (front matter, then the
// content byte for byte). Pure functions; the drain writes the files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/pending_file.h"
#include "platform/file_system.h"
#include "store/inbox_row.h"

namespace cli {

// The longest title part of a file name, in bytes; the whole name stays far
// below the 255 bytes file systems allow.
inline constexpr size_t kMaxTitleBytesInFileName = 100;

// How a note is exported. kForNotesApps is the form notes are written in;
// kFirstExports is the name and text the first versions gave them, still
// looked for so that a drain never exports a note again in the new form.
enum class ExportFormat { kForNotesApps, kFirstExports };

// "YYYY-MM-DD-HHMMSS-<title>-<id>.md": the row's UTC date and time, its
// heading (noteHeading, `from` the content when it has no title; always the
// first line for kFirstExports) made safe, and the first eight characters
// of its row id in lower case. Further names for the same note, when an
// earlier name is taken by another: `take` 1 gives all 36 characters of the
// row id, `take` N above 1 adds "-N" after them (two rows sharing a row id
// are two notes). Safe means: no
// slash, backslash, colon, wildcard, quote, angle bracket, pipe or control
// character, no direction override, no white space (each run of these
// becomes one "-"), no leading or trailing dot or "-", and cut at a
// character boundary. A heading with nothing left gives "note".
// kForNotesApps also turns the link syntax of notes apps (# [ ] ^) and the
// look-alikes of slash and backslash into "-", and leaves zero-width
// characters out.
std::string markdownFileName(const store::InboxRow& row, int take = 0,
                             ExportFormat format = ExportFormat::kForNotesApps,
                             HeadingFrom from = HeadingFrom::kFirstWords);

// `name` as a file system with `rules` takes it: each forbidden character
// (and control character, where those are refused) becomes "-"; dots and
// spaces at its end are dropped; a name that is a device's (CON, or
// "con.md": the part before the first dot, spaces after it ignored) gets
// "_" in front. A name the rules allow comes back as it is, so names given
// on a system whose rules refuse less never change. markdownFileName applies
// this system's rules (platform::kSystemFileNameRules).
std::string allowedFileName(std::string_view name, const platform::FileNameRules& rules);

// Front matter between "---" lines (row_id first, so that it is found at
// once however long the rest is; then title when the row has one, time,
// created (the same time, for notes apps), client_name, client_version,
// source: mirrow), then the content unchanged, and a line feed when the
// content does not end with one. The text values are double-quoted YAML
// scalars that any YAML reader reads back exactly (yamlQuoted). kFirstExports:
// title, time, row_id, client_name and client_version, quoted as those
// versions did, and the content with nothing after it.
std::string markdownDocument(const store::InboxRow& row, ExportFormat format = ExportFormat::kForNotesApps);

// The row_id named in the front matter of `document`, or nothing when it has
// none.
std::optional<std::string> frontMatterRowId(std::string_view document);

}  // namespace cli
