/*
 * Shapes text for the command line and writes it to the standard streams. Two settings fixed when
 * an Output is built, whether there is a terminal and whether there is colour, steer the layout of
 * tables and the styling of text; a third silences standard output but not errors. The printing
 * methods write what they are given without escaping it, so callers pass foreign text through
 * displayText first. Styling has to come after that step, because displayText would turn the
 * colour codes themselves into visible escapes.
 */
#include "cli/output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "inbox/sanitize.h"
#include "json/utf8.h"
#include "platform/console.h"
#include "platform/fd_io.h"
#include "platform/standard_descriptors.h"
#include "platform/system_error.h"
#include "platform/utc_time.h"

namespace cli {

// An empty `step` is left out together with its colon, giving "PATH: ERROR TEXT".
Failure systemFailure(std::string_view path, std::string_view step, const platform::SystemError& error) {
  std::string message(path);
  message += ": ";
  if (!step.empty()) {
    message += step;
    message += ": ";
  }
  message += error.text();
  return Failure(std::move(message));
}

Output Output::forStandardStreams() {
  const platform::TerminalKind kind = platform::terminalKind(platform::standardOutput());
  const char* noColour = std::getenv("NO_COLOR");
  // NO_COLOR counts only when it is not empty, and it leaves the terminal flag alone, so columns
  // stay aligned without colour.
  return Output(kind.terminal, kind.colours && !(noColour && noColour[0] != '\0'));
}

std::string Output::styled(std::string_view code, std::string_view text) const {
  if (!colour_) return std::string(text);
  std::string out = "\x1b[";
  out += code;
  out += 'm';
  out += text;
  // The reset ends every style at once, so text styled inside other styled text would also end the
  // outer style.
  out += "\x1b[0m";
  return out;
}

std::string Output::bold(std::string_view text) const { return styled("1", text); }
std::string Output::dim(std::string_view text) const { return styled("2", text); }
std::string Output::warning(std::string_view text) const { return styled("33", text); }

void Output::print(std::string_view text) const {
  if (quiet_) return;
  std::string line(text);
  line.push_back('\n');
  // Text and line feed go out in one call, and its result is not looked at.
  platform::writeAll(platform::standardOutput(), line);
}

void Output::printTable(const std::vector<std::vector<std::string>>& rows) const {
  std::vector<size_t> widths;
  if (terminal_) {
    for (const auto& row : rows)
      for (size_t column = 0; column + 1 < row.size(); ++column) {
        if (widths.size() <= column) widths.resize(column + 1, 0);
        widths[column] = std::max(widths[column], displayWidth(row[column]));
      }
  }
  std::string text;
  for (const auto& row : rows) {
    for (size_t column = 0; column < row.size(); ++column) {
      text += row[column];
      if (column + 1 == row.size()) break;
      if (terminal_) {
        // Pads to the widest cell plus a gap of two: "ab" in a column of width 5 gets 5 - 2 + 2 =
        // 5 spaces. The subtraction cannot wrap, because the first pass measured this same cell.
        text.append(widths[column] - displayWidth(row[column]) + 2, ' ');
      } else {
        text.push_back('\t');
      }
    }
    text.push_back('\n');
  }
  if (!quiet_) platform::writeAll(platform::standardOutput(), text);
}

void Output::error(std::string_view message) const {
  std::string line = "mirrow-inbox: ";
  line += message;
  line.push_back('\n');
  platform::writeAll(platform::standardError(), line);
}

void Output::error(const Failure& failure) const {
  error(failure.message);
  for (const std::string& line : failure.aftermath) error(line);
}

std::string displayText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const json::Scalar scalar = json::scalarAt(text, at);
    const char32_t c = scalar.value;
    const size_t length = scalar.length;
    char escape[16];
    // A real U+FFFD takes three bytes in UTF-8, so a length of 1 marks a byte that failed to
    // decode; a real one is copied like other text.
    if (c == 0xFFFD && length == 1) {  // not UTF-8: show the byte
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at]));
      out += escape;
      ++at;
      continue;
    }
    if (keepLineBreaks && (c == '\n' || c == '\t')) {
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      // A carriage return is escaped even with `keepLineBreaks`, since it would let later text
      // overwrite the line.
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
    } else if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f ||
               c == 0x061c || c == 0x2028 || c == 0x2029) {
      // Direction overrides, isolates and marks would reorder the rest of
      // the line; the line and paragraph separators would break it.
      std::snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

namespace {

// Characters a YAML reader refuses or reads as a line break, though JSON and
// TOML strings hold them as they are.
bool escapedForYaml(char32_t c) {
  // U+0085 needs no test of its own: it lies within the C1 range.
  return (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || c == 0xfffe || c == 0xffff;
}

std::string doubleQuoted(std::string_view text, bool forYaml) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const json::Scalar scalar = json::scalarAt(text, at);
    const char32_t c = scalar.value;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f || (forYaml && escapedForYaml(c))) {
      char escape[8];
      // Four digits and eight bytes are enough, as no character that reaches this branch is above
      // U+FFFF.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      // (A byte that is no UTF-8 goes over as it is.)
      out.append(text.substr(at, scalar.length));
    }
    at += scalar.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string quoted(std::string_view text) { return doubleQuoted(text, false); }

std::string yamlQuoted(std::string_view text) { return doubleQuoted(text, true); }

size_t displayWidth(std::string_view text) { return inbox::graphemeCount(text); }

std::string shortened(std::string_view text, size_t maxCharacters) {
  // `maxCharacters` must be at least 1, because the ellipsis takes one place: a limit of 5 keeps
  // four clusters.
  if (inbox::graphemeCount(text) <= maxCharacters) return std::string(text);
  // The clusters that fit beside "…".
  return std::string(inbox::firstGraphemes(text, maxCharacters - 1)) + "\xE2\x80\xA6";
}

std::string localTime(std::string_view ts) {
  const std::string text(ts);
  const std::optional<std::time_t> when = platform::timeOfUtcStamp(text);
  if (!when) return text;
  const std::optional<std::tm> local = platform::localCalendarTime(*when);
  if (!local) return text;
  char out[32];
  const size_t length = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &*local);
  // strftime returns 0 when it produces nothing, and then the stamp is shown as it came.
  return length ? std::string(out, length) : text;
}

std::string humanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Stops at the last unit, so larger sizes stay in TiB. For 1536 bytes the loop never runs and
  // the result is "1.5 KiB"; 3145728 gives 3072, then 3, hence "3.0 MiB".
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

// Only a count of exactly 1 takes `one`; zero takes `many`.
std::string plural(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace cli
