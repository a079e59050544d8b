// What mirrow-inbox prints and how: results on standard output, errors on
// standard error as "mirrow-inbox: ...", colour and aligned columns only when
// standard output is a terminal, and text from notes made safe to show there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/system_error.h"

namespace cli {

// A failure to report: the message names the path and the system's error;
// `aftermath` says, on lines of their own, what it left behind.
struct Failure {
  explicit Failure(std::string text) : message(std::move(text)) {}

  std::string message;
  std::vector<std::string> aftermath;
};

// What a mirrow-inbox helper that can fail returns.
template <class T>
using Outcome = platform::Result<T, Failure>;
// A step that makes nothing: done, or the failure.
using Status = Outcome<void>;

// "PATH: STEP: ERROR TEXT" for the failing call's error.
Failure systemFailure(std::string_view path, std::string_view step, const platform::SystemError& error);

class Output {
 public:
  // Looks at standard output: a terminal (and TERM not "dumb") gets colour
  // and columns, unless NO_COLOR is set, which keeps the columns only.
  static Output forStandardStreams();
  Output(bool terminal, bool colour) : terminal_(terminal), colour_(colour) {}

  bool terminal() const { return terminal_; }

  // The same output with nothing on standard output: only errors are
  // written (-q).
  Output quiet() const {
    Output silent = *this;
    silent.quiet_ = true;
    return silent;
  }

  // Text in bold, dimmed, or in the colour of a warning, when colour is on.
  std::string bold(std::string_view text) const;
  std::string dim(std::string_view text) const;
  std::string warning(std::string_view text) const;

  // Writes `text` and a line feed to standard output.
  void print(std::string_view text) const;
  // Rows of cells: on a terminal every column but the last padded to its
  // widest cell; elsewhere the cells joined by tabs, for scripts.
  void printTable(const std::vector<std::vector<std::string>>& rows) const;
  // "mirrow-inbox: " and `message` on standard error.
  void error(std::string_view message) const;
  // The failure's message, then each line of its aftermath, so.
  void error(const Failure& failure) const;

 private:
  std::string styled(std::string_view code, std::string_view text) const;

  bool terminal_;
  bool colour_;
  bool quiet_ = false;
};

// Text from a note or a client, safe for a terminal and kept on one line:
// control characters (C0, DEL, C1), the invisible direction overrides,
// isolates and marks, and the line and paragraph separators become visible
// escapes such as \n or \x1b or <U+202E>. With
// `keepLineBreaks`, LF and TAB stay as they are (a note's body).
std::string displayText(std::string_view text, bool keepLineBreaks = false);

// `text` between double quotes, read alike as a JSON and a TOML string:
// quotation mark and backslash escaped, control characters (C0, DEL) as
// \u00XX, everything else (the solidus too) as it is.
std::string quoted(std::string_view text);

// `text` as a double-quoted YAML scalar that every YAML reader takes and
// reads back exactly: as quoted() gives it, and also the characters YAML
// allows in no file (the C1 controls, U+FFFE, U+FFFF) and those YAML 1.1
// takes for line breaks (U+0085, U+2028, U+2029) escaped as \u....
std::string yamlQuoted(std::string_view text);

// The number of user-perceived characters, for padding columns.
size_t displayWidth(std::string_view text);

// `text` cut to at most `maxCharacters` user-perceived characters, with "…"
// at the end when something was cut.
std::string shortened(std::string_view text, size_t maxCharacters);

// A row's UTC ts as local time "YYYY-MM-DD HH:MM"; the ts itself when it
// cannot be read.
std::string localTime(std::string_view ts);

// A byte count for people: "812 B", "1.2 KiB", "3.4 MiB".
std::string humanSize(uint64_t bytes);

// A count and the word for it: "1 note", "2 notes".
std::string plural(size_t count, std::string_view one, std::string_view many);

}  // namespace cli
