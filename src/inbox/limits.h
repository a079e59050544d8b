// The limits of the append_to_inbox tool, each defined once: the tool's
// description announces them, the checks apply them, and the errors and the
// log quote them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace inbox {

// Cleaned content: at most this many grapheme clusters (and at least one).
inline constexpr size_t kMaxContentGraphemes = 100000;
// A cleaned title is cut to this many grapheme clusters.
inline constexpr size_t kMaxTitleGraphemes = 200;
// Admitted tool calls in any window of this length. The texts that quote the
// window say "minute".
inline constexpr size_t kMaxWritesPerWindow = 100;
inline constexpr std::chrono::seconds kWriteWindow = std::chrono::minutes(1);

// `number` with its thousands grouped by commas, as the texts show a limit:
// 100000 as "100,000".
inline std::string groupedDigits(size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

}  // namespace inbox
