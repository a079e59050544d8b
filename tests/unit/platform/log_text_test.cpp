/*
 * Checks that long texts are cut without splitting a UTF-8 character and are marked with their
 * full size.
 */
#include "platform/log_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ShortenedForLog, KeepsShortTextsAndCutsLongOnesAtACharacterBoundary) {
  const std::string atLimit(kLoggedClientTextBytes, 'n');
  EXPECT_EQ(shortenedForLog(""), "");
  EXPECT_EQ(shortenedForLog(atLimit), atLimit);
  // The size in the note is that of the whole text: 256 + 1 = 257 bytes.
  EXPECT_EQ(shortenedForLog(atLimit + "x"), atLimit + "\u2026 (257 bytes)");
  // 255 bytes, then a four-byte character across the limit: cut before it.
  const std::string across = std::string(kLoggedClientTextBytes - 1, 'a') + "\xF0\x9F\x93\x9D";
  EXPECT_EQ(shortenedForLog(across), std::string(kLoggedClientTextBytes - 1, 'a') + "\u2026 (259 bytes)");
  // Three bytes would end inside the second two-byte character, so only the first is kept.
  EXPECT_EQ(utf8Prefix("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9");
  EXPECT_EQ(utf8Prefix("ab", 5), "ab");
}

}  // namespace
}  // namespace platform
