// Cleaning and measuring of the texts a client saves.
#include "inbox/sanitize.h"

#include <gtest/gtest.h>

namespace inbox {
namespace {

using namespace std::string_literals;

std::string repeat(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kFlagUS = "\U0001F1FA\U0001F1F8";
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

TEST(SanitizeContent, RemovesOnlyNUL) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\0b"s, "ab"},
      {"\0\0\0"s, ""},
      {"", ""},
      {"\0lead, trail\0"s, "lead, trail"},
      {"words\0\0joined"s, "wordsjoined"},
      {"\xC3\xA9\0"s + kFamily, "\xC3\xA9" + kFamily},
      // Everything else stays byte for byte: breaks, tabs, other controls,
      // surrounding spaces, DEL, C1 controls, separators.
      {"   ", "   "},
      {"  line one\nline two\r\n\tthree\x01\x1F\x7F  ", "  line one\nline two\r\n\tthree\x01\x1F\x7F  "},
      {"\u0085\u2028\u00A0\u200B\uFEFF", "\u0085\u2028\u00A0\u200B\uFEFF"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(sanitizeContent(content), expected) << content;
}

TEST(SanitizeTitle, RemovesControlsAndTrimsSpaceSeparators) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Budget  ", "Budget"},
      {"Groceries\nSaturday", "GroceriesSaturday"},
      {"Groceries\r\nSaturday", "GroceriesSaturday"},
      {"two\0words"s, "twowords"},
      {"\tBudget\t", "Budget"},
      {" \n Budget \r ", "Budget"},  // controls go first, so the spaces around them trim together
      {"\x01\x02\x03\x04\x05\x06\a\b\v\f\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1Fx",
       "x"},
      {"  a  b  ", "a  b"},  // inner spaces stay
      // Every space separator trims: NBSP, OGHAM, EN QUAD .. HAIR SPACE, NNBSP, MMSP, IDEOGRAPHIC.
      {"\u00A0Budget\u00A0", "Budget"},
      {"\u3000Budget\u3000", "Budget"},
      {"\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A Budget \u202F\u205F", "Budget"},
      // Not in the trimmed set: zero-width and format characters, line and
      // paragraph separators, NEXT LINE and the other C1 controls, DEL.
      {"\u200BBudget\u200B", "\u200BBudget\u200B"},
      {"\uFEFFBudget", "\uFEFFBudget"},
      {"\u2028Budget\u2029", "\u2028Budget\u2029"},
      {"\u0085Budget\u009F", "\u0085Budget\u009F"},
      {"Budget\x7F", "Budget\x7F"},
      {"\x7F", "\x7F"},
      // Nothing left.
      {"", std::nullopt},
      {"\n\t ", std::nullopt},
      {"   ", std::nullopt},
      {"\0"s, std::nullopt},
      {"\u3000\u00A0\r\n\u2003", std::nullopt},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(sanitizeTitle(title), expected) << title;
}

TEST(SanitizeTitle, CutsToTwoHundredClustersWithoutTrimmingAgain) {
  const std::string letters199 = repeat("a", 199);
  struct Case {
    const char* name;
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {"250 letters", repeat("a", 250), repeat("a", 200)},
      {"exactly 200", repeat("a", 200), repeat("a", 200)},
      {"cut after a space", letters199 + " " + repeat("b", 10), letters199 + " "},
      // The cut falls between clusters, never inside one.
      {"flags", repeat(kFlagUS, 201), repeat(kFlagUS, 200)},
      {"families", repeat(kFamily, 250), repeat(kFamily, 200)},
      {"combining marks", repeat("e\u0301", 201), repeat("e\u0301", 200)},
      {"marks on the last cluster", letters199 + "\u00E9\u0301\u0323x", letters199 + "\u00E9\u0301\u0323"},
      // Trimming and joining happen before counting.
      {"spaces around", "   " + repeat("a", 200) + "   ", repeat("a", 200)},
      {"joined lines", repeat("a", 100) + "\n" + repeat("b", 100) + "\n", repeat("a", 100) + repeat("b", 100)},
      {"joined past the limit", repeat("a", 200) + "\nb", repeat("a", 200)},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> cleaned = sanitizeTitle(c.title);
    ASSERT_TRUE(cleaned) << c.name;
    // Compared without printing: the texts are too long to read in a failure.
    EXPECT_TRUE(*cleaned == c.expected)
        << c.name << ": got " << graphemeCount(*cleaned) << " clusters in " << cleaned->size() << " bytes";
  }
}

TEST(GraphemeCount, CountsExtendedGraphemeClusters) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"\0\0\0"s, 3},
      {"a\0b"s, 3},
      {"\r\n", 1},
      {"\n\r", 2},
      {"\r\n\r\n", 2},
      {kFlagUS, 1},
      {kFlagUS + "\U0001F1EB\U0001F1F7", 2},
      {kFlagUS + "\U0001F1EB", 2},  // an odd regional indicator stands alone
      // The same pair of indicators joins or breaks by the parity before it.
      {repeat("\U0001F1FA", 3), 2},
      {repeat("\U0001F1FA", 4), 2},
      {repeat("\U0001F1FA", 5), 3},
      {kFamily, 1},
      {kFamily + kFamily + "x", 3},
      {"\U0001F44D\U0001F3FD", 1},                  // emoji with skin tone
      {"\U0001F3F3\uFE0F\u200D\U0001F308", 1},      // rainbow flag
      {"e\u0301\u0308", 1},                         // combining marks
      {"\u0301", 1},                                // a mark with no base
      {"\u1100\u1161\u11A8", 1},                    // Hangul L V T
      {"\u1100\u1161\u1102\u1161", 2},              // two syllables from jamo
      {"\uAC00\u11A8", 1},                          // precomposed LV + T
      {"a\u200Db", 2},                              // ZWJ joins only after emoji
      {"\u0085\u2028", 2},
      {"a\xFF" "b", 3},                             // a stray byte still counts once
      {"\u00E9\xFF" + kFlagUS + "\U0001F1FA", 4},   // ill-formed among multi-byte scalars
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(graphemeCount(text), expected) << text;
}

TEST(GraphemeCount, MultiScalarEmojiCountOnceEachAtTheContentLimit) {
  const std::string atLimit = repeat(kFamily, kMaxContentGraphemes);
  EXPECT_EQ(graphemeCount(atLimit), 100000u);
  EXPECT_EQ(graphemeCount(atLimit + kFlagUS), 100001u);

  std::string flags = repeat(kFlagUS, kMaxContentGraphemes);
  EXPECT_EQ(graphemeCount(flags), 100000u);
  // A NUL between two flags is a cluster of its own until cleaning removes it.
  flags.insert(flags.size() / 2, 1, '\0');
  EXPECT_EQ(graphemeCount(flags), 100001u);
  EXPECT_EQ(graphemeCount(sanitizeContent(flags)), 100000u);
}

}  // namespace
}  // namespace inbox
