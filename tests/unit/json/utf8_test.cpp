#include "json/utf8.h"

#include <gtest/gtest.h>

namespace json {
namespace {

TEST(RepairUTF8, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9\xF0\x9F\x98\x80", "plain \xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC3", R},                                  // truncated at the end
      {"\xE6\x97", R},                              // truncated 3-byte: one U+FFFD
      {"\xE6\x97" "x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                          // overlong lead is invalid alone
      {"\xE0\x80\xAF", R + R + R},                  // overlong 3-byte form
      {"\xED\xA0\x80", R + R + R},                  // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // above U+10FFFF
      {"\x80\x80", R + R},                          // lone continuations
      {"\xF1\x80\x80\xE1\x80\xC2", R + R + R},
  };
  for (auto [input, expected] : cases) {
    std::string text = input;
    repairUTF8(text);
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
}  // namespace json

namespace json {
namespace {

TEST(ShortenedForLog, KeepsShortTextsAndCutsLongOnesAtACharacterBoundary) {
  const std::string atLimit(kLoggedClientTextBytes, 'n');
  EXPECT_EQ(shortenedForLog(""), "");
  EXPECT_EQ(shortenedForLog(atLimit), atLimit);
  EXPECT_EQ(shortenedForLog(atLimit + "x"), atLimit + "\u2026 (257 bytes)");
  // 255 bytes, then a four-byte character across the limit: cut before it.
  const std::string across = std::string(kLoggedClientTextBytes - 1, 'a') + "\xF0\x9F\x93\x9D";
  EXPECT_EQ(shortenedForLog(across), std::string(kLoggedClientTextBytes - 1, 'a') + "\u2026 (259 bytes)");
  EXPECT_EQ(utf8Prefix("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9");
  EXPECT_EQ(utf8Prefix("ab", 5), "ab");
}

}  // namespace
}  // namespace json
