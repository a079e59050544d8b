// A scan for the bytes that matter inside a JSON string: the control
// characters (below 0x20) and a few ASCII characters of the caller's choice.
// Plain runs, most of any text, go eight bytes a step.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace json {

// The position of the first byte at or after `from` that is below 0x20 or
// one of `Specials`, or the size of `text`.
template <char... Specials>
size_t findControlOr(std::string_view text, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  // The bit tricks can mark a byte above a true hit, never one without it or
  // below it: the lowest mark is the first hit.
  const auto anyZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  while (from + sizeof(uint64_t) <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof word);
    const uint64_t anyBelowSpace = (word - kOnes * 0x20) & ~word & kHighBits;
    const uint64_t hits = anyBelowSpace | (anyZero(word ^ (kOnes * static_cast<unsigned char>(Specials))) | ...);
    if (hits != 0) {
      // The first byte in memory is the word's lowest on a little-endian
      // machine; elsewhere the bytes are looked at one by one.
      if constexpr (std::endian::native == std::endian::little)
        return from + static_cast<size_t>(std::countr_zero(hits)) / 8;
      break;
    }
    from += sizeof word;
  }
  const auto matters = [](unsigned char c) { return c < 0x20 || ((c == static_cast<unsigned char>(Specials)) || ...); };
  while (from < text.size() && !matters(static_cast<unsigned char>(text[from]))) ++from;
  return from;
}

}  // namespace json
