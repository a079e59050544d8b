#include "json/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The number of bytes of the well-formed sequence that starts at `i`, or 0
// when none does. Sets `invalidLength` to the length of the maximal ill-formed
// subsequence (at least 1) in that case.
size_t wellFormedLength(std::string_view s, size_t i, size_t& invalidLength) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;      // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;     // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;      // no overlong forms
    if (lead == 0xF4) secondHigh = 0x8F;     // nothing above U+10FFFF
  } else {
    invalidLength = 1;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char low = k == 1 ? secondLow : 0x80, high = k == 1 ? secondHigh : 0xBF;
    if (i + k >= s.size() || byte(i + k) < low || byte(i + k) > high) {
      invalidLength = k;
      return 0;
    }
  }
  return length;
}

// Validation goes sixteen bytes a step with the compiler's portable vector
// types (SSE2 on x86-64, NEON on AArch64, both always there). Each byte is
// checked against the three before it: a byte must be a continuation byte
// exactly when a lead byte one, two or three back asks for one, and the
// second byte after E0, ED, F0 and F4 has a narrower range (no overlong
// forms, no surrogates, nothing above U+10FFFF).
using ByteBlock = uint8_t __attribute__((vector_size(16)));
using ByteMask = int8_t __attribute__((vector_size(16)));
constexpr size_t kBlock = sizeof(ByteBlock);

// The bytes of the block at `at` that break a rule; `at[-3]` to `at[-1]` are
// read too.
ByteMask blockErrors(const unsigned char* at) {
  ByteBlock b0, b1, b2, b3;  // the block, and the block one, two and three bytes back
  std::memcpy(&b0, at, kBlock);
  std::memcpy(&b1, at - 1, kBlock);
  std::memcpy(&b2, at - 2, kBlock);
  std::memcpy(&b3, at - 3, kBlock);
  const ByteMask isContinuation = (b0 >= 0x80) & (b0 < 0xC0);
  const ByteMask mustContinue = (b1 >= 0xC0) | (b2 >= 0xE0) | (b3 >= 0xF0);
  ByteMask errors = isContinuation ^ mustContinue;
  errors |= (b0 >= 0xF5) | (b0 == 0xC0) | (b0 == 0xC1);
  errors |= ((b1 == 0xE0) & (b0 < 0xA0)) | ((b1 == 0xED) & (b0 >= 0xA0)) |
            ((b1 == 0xF0) & (b0 < 0x90)) | ((b1 == 0xF4) & (b0 >= 0x90));
  return errors;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  // Nearly every line is ASCII, which eight bytes a step settles.
  size_t ascii = 0;
  for (uint64_t word; ascii + sizeof word <= size; ascii += sizeof word) {
    std::memcpy(&word, bytes + ascii, sizeof word);
    if ((word & 0x8080808080808080) != 0) break;
  }
  while (ascii < size && bytes[ascii] < 0x80) ++ascii;
  if (ascii == size) return true;
  ByteMask errors{};
  // Blocks at 0, 16, 32, ... from the one that holds the first byte that is
  // not ASCII; the last one reaches past the end, where zero bytes stand in,
  // so a sequence cut short at the end is an error too.
  for (size_t at = ascii / kBlock * kBlock;; at += kBlock) {
    if (at >= 3 && at + kBlock <= size) {
      uint64_t words[2];
      std::memcpy(words, bytes + at, kBlock);
      if (((words[0] | words[1]) & 0x8080808080808080) == 0) {
        // All ASCII: only a sequence begun just before the block can fail.
        if (bytes[at - 1] >= 0xC0 || bytes[at - 2] >= 0xE0 || bytes[at - 3] >= 0xF0) return false;
      } else {
        errors |= blockErrors(bytes + at);
      }
      continue;
    }
    unsigned char padded[3 + kBlock] = {};
    const size_t from = at >= 3 ? at - 3 : 0, to = std::min(size, at + kBlock);
    if (to > from) std::memcpy(padded + 3 - (at - from), bytes + from, to - from);
    errors |= blockErrors(padded + 3);
    if (at + kBlock > size) break;
  }
  uint64_t words[2];
  std::memcpy(words, &errors, sizeof words);
  return (words[0] | words[1]) == 0;
}

Scalar scalarAt(std::string_view text, size_t offset) {
  size_t invalidLength = 0;
  const size_t length = wellFormedLength(text, offset, invalidLength);
  if (length == 0) return {0xFFFD, 1};
  const auto byte = [&](size_t k) { return char32_t{static_cast<unsigned char>(text[offset + k])}; };
  // The lead byte's payload bits, then six bits from each continuation byte.
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = byte(0) & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) value = value << 6 | (byte(k) & 0x3F);
  return {value, length};
}

void repairUTF8(std::string& text) {
  if (isValidUTF8(text)) return;
  std::string repaired;
  repaired.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    size_t invalidLength = 0;
    if (size_t length = wellFormedLength(text, i, invalidLength)) {
      repaired.append(text, i, length);
      i += length;
    } else {
      repaired += kReplacement;
      i += invalidLength;
    }
  }
  text = std::move(repaired);
}

std::string_view trimScalars(std::string_view text, bool (*trimmed)(char32_t)) {
  size_t begin = text.size(), end = 0;
  for (size_t offset = 0; offset < text.size();) {
    const Scalar scalar = scalarAt(text, offset);
    if (!trimmed(scalar.value)) {
      begin = std::min(begin, offset);
      end = offset + scalar.length;
    }
    offset += scalar.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace json
