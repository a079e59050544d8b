#include "cli/markdown_export.h"

#include <utf8proc.h>

#include <algorithm>

#include "cli/output.h"
#include "cli/pending_file.h"
#include "json/utf8.h"

namespace cli {

namespace {

constexpr utf8proc_int32_t kZeroWidthJoiner = 0x200d;

// Characters that take up no room: kept in a name they make two names
// that look the same differ, so they are left out. (A zero-width joiner
// inside an emoji sequence is kept: there it is part of what is seen.)
bool invisibleInFileName(utf8proc_int32_t c) {
  return c == 0x00ad ||                   // soft hyphen
         c == 0x180e ||                   // Mongolian vowel separator
         (c >= 0x200b && c <= 0x200d) ||  // zero-width space, non-joiner, joiner
         (c >= 0x2060 && c <= 0x2064);    // word joiner and the invisible operators
}

// Whether the zero-width joiner that ends at `at` joins the next character
// into its cluster (as in an emoji sequence); `state` is the cluster state
// after the joiner.
bool joinerJoins(std::string_view heading, size_t at, utf8proc_int32_t state) {
  if (at >= heading.size()) return false;
  const auto next = static_cast<utf8proc_int32_t>(json::scalarAt(heading, at).value);
  return !utf8proc_grapheme_break_stateful(kZeroWidthJoiner, next, &state);
}

// Characters that the most used Markdown notes apps read as link syntax in
// a note's name ([[name#heading|alias]], ^block), and characters that look
// like a slash or a backslash without being one.
bool linkSyntaxOrLookAlike(utf8proc_int32_t c) {
  switch (c) {
    case '#': case '[': case ']': case '^':
    case 0x2044:  // fraction slash
    case 0x2215:  // division slash
    case 0x2216:  // set minus
    case 0x29f8:  // big solidus
    case 0x29f9:  // big reverse solidus
    case 0xff0f:  // fullwidth solidus
    case 0xff3c:  // fullwidth reverse solidus
      return true;
    default:
      return false;
  }
}

// Characters that some file system, shell or synchronising service refuses
// or reads specially in a name.
bool unsafeInFileName(utf8proc_int32_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return true;
  if (c >= 0x202a && c <= 0x202e) return true;  // direction embeddings and overrides
  if (c >= 0x2066 && c <= 0x2069) return true;  // direction isolates
  if (c == 0x200e || c == 0x200f) return true;  // direction marks
  if (c == 0xfeff) return true;                 // byte-order mark
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      break;
  }
  // White space of every kind: names without it are easier to use in a shell.
  const utf8proc_category_t category = utf8proc_category(c);
  return c == ' ' || category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

bool trimmedAtEnds(char c) { return c == '-' || c == '.'; }

// `heading` made safe for a file name in `format`, at most
// kMaxTitleBytesInFileName bytes cut at a grapheme-cluster boundary.
std::string safeTitle(std::string_view heading, ExportFormat format) {
  const bool forNotesApps = format == ExportFormat::kForNotesApps;
  std::string out;
  utf8proc_int32_t previous = -1, state = 0;
  size_t lastBoundary = 0;  // bytes of `out` that end on a cluster boundary
  for (size_t at = 0; at < heading.size();) {
    const json::Scalar scalar = json::scalarAt(heading, at);  // decoded rows are valid UTF-8
    const auto c = static_cast<utf8proc_int32_t>(scalar.value);
    const size_t length = scalar.length;
    const bool boundary = previous < 0 || utf8proc_grapheme_break_stateful(previous, c, &state);
    previous = c;
    if (boundary) lastBoundary = out.size();
    if (forNotesApps && invisibleInFileName(c) &&
        !(c == kZeroWidthJoiner && joinerJoins(heading, at + length, state))) {
      // left out
    } else if (unsafeInFileName(c) || (forNotesApps && linkSyntaxOrLookAlike(c))) {
      if (out.empty() || out.back() != '-') out.push_back('-');
    } else {
      out.append(heading.substr(at, length));
    }
    at += length;
    if (out.size() > kMaxTitleBytesInFileName) {
      out.resize(lastBoundary);
      break;
    }
  }
  // No hidden file, no name ending in a dot, no doubled separator at the ends.
  const auto first = std::find_if_not(out.begin(), out.end(), trimmedAtEnds);
  out.erase(out.begin(), first);
  while (!out.empty() && trimmedAtEnds(out.back())) out.pop_back();
  return out.empty() ? "note" : out;
}

// Whether `stem` (a name's part before its first dot, without the spaces
// after it) names a device: CON, PRN, AUX, NUL, COM1-9 or LPT1-9, in any case.
bool isDeviceName(std::string_view stem) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::string name;
  for (const char c : stem) name.push_back(upper(c));
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9';
}

}  // namespace

std::string allowedFileName(std::string_view name, const platform::FileNameRules& rules) {
  std::string allowed;
  allowed.reserve(name.size());
  for (const char c : name) {
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    const bool forbidden = rules.forbiddenCharacters.find(c) != std::string_view::npos;
    allowed.push_back(forbidden || (rules.noControlCharacters && control) ? '-' : c);
  }
  if (rules.noTrailingDotOrSpace) {
    while (!allowed.empty() && (allowed.back() == '.' || allowed.back() == ' ')) allowed.pop_back();
  }
  if (rules.noDeviceNames) {
    std::string_view stem = std::string_view(allowed).substr(0, allowed.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (isDeviceName(stem)) allowed.insert(allowed.begin(), '_');
  }
  return allowed;
}

std::string markdownFileName(const store::InboxRow& row, int take, ExportFormat format, HeadingFrom from) {
  // ts is YYYY-MM-DDTHH:MM:SSZ (the decoder checked its form).
  // (Built by appending: GCC 12 warns falsely, -Wrestrict, on chains of +.)
  const std::string_view ts = row.ts;
  std::string name(ts.substr(0, 10));
  name.push_back('-');
  name.append(ts.substr(11, 2)).append(ts.substr(14, 2)).append(ts.substr(17, 2));
  name.push_back('-');
  // The first versions named files after the first line.
  if (format == ExportFormat::kFirstExports) from = HeadingFrom::kFirstLine;
  name.append(safeTitle(noteHeading(row, from), format));
  name.push_back('-');
  name.append(shortRowId(row.rowId, take > 0));
  if (take > 1) name.append("-").append(std::to_string(take));
  name.append(".md");
  return allowedFileName(name, platform::kSystemFileNameRules);
}

std::string markdownDocument(const store::InboxRow& row, ExportFormat format) {
  std::string document = "---\n";
  if (format == ExportFormat::kFirstExports) {
    if (row.title) document += "title: " + quoted(*row.title) + "\n";
    document += "time: " + row.ts + "\n";
    document += "row_id: " + row.rowId + "\n";
    document += "client_name: " + quoted(row.clientName) + "\n";
    document += "client_version: " + quoted(row.clientVersion) + "\n";
    return document + "---\n" + row.content;
  }
  document += "row_id: " + row.rowId + "\n";
  if (row.title) document += "title: " + yamlQuoted(*row.title) + "\n";
  document += "time: " + row.ts + "\n";
  // Notes apps take the date a note was made from "created".
  document += "created: " + row.ts + "\n";
  document += "client_name: " + yamlQuoted(row.clientName) + "\n";
  document += "client_version: " + yamlQuoted(row.clientVersion) + "\n";
  document += "source: mirrow\n";
  document += "---\n";
  document += row.content;
  // A text file ends with a line feed; a note that has one keeps it alone.
  if (!document.ends_with('\n')) document.push_back('\n');
  return document;
}

std::optional<std::string> frontMatterRowId(std::string_view document) {
  if (!document.starts_with("---\n")) return std::nullopt;
  constexpr std::string_view kKey = "row_id: ";
  for (size_t start = 4; start < document.size();) {
    size_t end = document.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = document.substr(start, end - start);
    if (line == "---") return std::nullopt;
    if (line.starts_with(kKey)) return std::string(line.substr(kKey.size()));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace cli
