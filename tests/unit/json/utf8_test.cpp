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

// Validation goes sixteen bytes a step and looks three bytes back: each
// sequence is put at every offset of the first blocks, so it lands in every
// lane, straddles a block's edge, and is read both from a block in place and
// from the zero-padded last block.
TEST(IsValidUTF8, FindsAnIllFormedSequenceAtAnyOffset) {
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},
      {"\xE2\x86\x92", true},
      {"\xF0\x9F\x93\x9D", true},
      {"\xFF", false},
      {"\x80", false},
      {"\xC3", false},              // a lead byte followed by ASCII
      {"\xE2\x86", false},
      {"\xF0\x9F\x93", false},     // a four-byte sequence cut short
      {"\xC0\xAF", false},         // overlong
      {"\xED\xA0\x80", false},     // a surrogate
      {"\xF4\x90\x80\x80", false}, // above U+10FFFF
  };
  for (const auto& [sequence, valid] : sequences) {
    for (size_t before = 0; before <= 40; ++before) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{9}, size_t{33}}) {
        const std::string text = std::string(before, 'a') + sequence + std::string(after, 'b');
        EXPECT_EQ(isValidUTF8(text), valid) << before << " bytes before, " << after << " after";
      }
    }
  }
  EXPECT_TRUE(isValidUTF8(""));
  EXPECT_TRUE(isValidUTF8(std::string(64, 'x')));
}

TEST(ScalarAt, DecodesEachLengthAndReadsAnIllFormedByteAsOneReplacement) {
  struct Case {
    std::string text;
    size_t offset;
    char32_t value;
    size_t length;
  };
  const Case cases[] = {
      {"a", 0, U'a', 1},
      {"x\xC3\xA9", 1, U'\u00E9', 2},
      {"\xE2\x86\x92", 0, U'\u2192', 3},
      {"\xF0\x9F\x93\x9D", 0, U'\U0001F4DD', 4},
      {"\xFF", 0, 0xFFFD, 1},              // never a lead byte
      {"\x80" "a", 0, 0xFFFD, 1},          // a stray continuation byte
      {"\xE2\x86", 0, 0xFFFD, 1},          // cut short at the end
      {"\xC0\xAF", 0, 0xFFFD, 1},          // an overlong form
      {"\xED\xA0\x80", 0, 0xFFFD, 1},      // a surrogate
  };
  for (const Case& c : cases) {
    const Scalar scalar = scalarAt(c.text, c.offset);
    EXPECT_EQ(scalar.value, c.value) << c.text;
    EXPECT_EQ(scalar.length, c.length) << c.text;
  }
}

}  // namespace
}  // namespace json
