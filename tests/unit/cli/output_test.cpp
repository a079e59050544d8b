// Text from notes made safe for a terminal, quoting for configuration files,
// and the shortened headings and sizes that list shows.
#include "cli/output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace cli {
namespace {

// Each text is shown twice, with line breaks escaped and with them kept. The two results differ
// only in the row that holds a line feed: a tab passes through in both forms and a carriage return
// is escaped in both.
TEST(DisplayText, EscapesWhatWouldDriveOrReorderATerminal) {
  struct Case {
    std::string text;
    std::string shown;
    std::string shownAsBody;  // with line breaks kept
  };
  // C1 controls are named by code point, so the two bytes C2 9B show as one \x9b. That literal is
  // split because a hex escape would otherwise take in the digits 31 that follow. In the last row
  // C3 opens a two-byte sequence that 28 cannot continue, so only C3 is escaped and 28 stays a
  // plain parenthesis.
  const Case cases[] = {
      {"plain caf\xC3\xA9 \xF0\x9F\x93\x9D", "plain caf\xC3\xA9 \xF0\x9F\x93\x9D", "plain caf\xC3\xA9 \xF0\x9F\x93\x9D"},
      {"two\nlines\tand tab", "two\\nlines\\tand tab", "two\nlines\tand tab"},
      {"cr\r", "cr\\r", "cr\\r"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {"bell\x07 del\x7f", "bell\\x07 del\\x7f", "bell\\x07 del\\x7f"},
      {"c1 \xC2\x9B" "31m", "c1 \\x9b31m", "c1 \\x9b31m"},
      {"invoice\xE2\x80\xAEgpj.exe", "invoice<U+202E>gpj.exe", "invoice<U+202E>gpj.exe"},
      {"isolate\xE2\x81\xA6x", "isolate<U+2066>x", "isolate<U+2066>x"},
      {"marks \xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "marks <U+200E><U+200F><U+061C>", "marks <U+200E><U+200F><U+061C>"},
      {"separators \xE2\x80\xA8\xE2\x80\xA9", "separators <U+2028><U+2029>", "separators <U+2028><U+2029>"},
      {"bad \xC3\x28", "bad \\xc3(", "bad \\xc3("},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayText(c.text), c.shown) << c.shown;
    EXPECT_EQ(displayText(c.text, true), c.shownAsBody) << c.shown;
  }
}

TEST(Quoted, IsReadAlikeAsJSONTOMLAndYAML) {
  EXPECT_EQ(quoted("/home/me/data"), "\"/home/me/data\"");
  EXPECT_EQ(quoted("say \"hi\" \\ now"), "\"say \\\"hi\\\" \\\\ now\"");
  EXPECT_EQ(quoted("line\nbreak\x7f"), "\"line\\u000abreak\\u007f\"");
  EXPECT_EQ(quoted("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST(Shortened, CutsWholeCharactersAndMarksTheCut) {
  // Three emoji held together by two zero-width joiners: 18 bytes that count as one character.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(shortened("short", 10), "short");
  EXPECT_EQ(shortened("exactly10!", 10), "exactly10!");
  // The mark counts towards the limit: eleven characters against 10 leave nine and the ellipsis.
  EXPECT_EQ(shortened("eleven char", 10), "eleven ch\xE2\x80\xA6");
  EXPECT_EQ(shortened(family + family + family, 2), family + "\xE2\x80\xA6");
  EXPECT_EQ(displayWidth(family + "ab"), 3u);
}

TEST(LocalTime, ShowsTheRowsUTCTimeInTheLocalZone) {
  const char* saved = ::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned; after that, saved is
  // only tested for null, to tell an unset TZ from an empty one.
  const std::string previous = saved ? saved : "";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  // Kolkata is 5:30 ahead of UTC all year, so 09:30:05 becomes 15:00:05 and the seconds are
  // dropped. In the next case 20:00 passes midnight and carries into the new year.
  EXPECT_EQ(localTime("2026-12-16T09:30:05Z"), "2026-12-16 15:00");
  EXPECT_EQ(localTime("2026-12-31T20:00:00Z"), "2027-01-01 01:30");
  EXPECT_EQ(localTime("not a time"), "not a time");
  if (saved) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(HumanSize, UsesBinaryUnits) {
  // Below 1024 the count is whole bytes without a decimal; from there on one decimal is shown, as
  // 1536 / 1024 = 1.5.
  EXPECT_EQ(humanSize(0), "0 B");
  EXPECT_EQ(humanSize(1023), "1023 B");
  EXPECT_EQ(humanSize(1024), "1.0 KiB");
  EXPECT_EQ(humanSize(1536), "1.5 KiB");
  EXPECT_EQ(humanSize(5u * 1024 * 1024), "5.0 MiB");
}

}  // namespace
}  // namespace cli
