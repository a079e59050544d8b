#include "inbox/sanitize.h"

#include <cstdint>

#include <utf8proc.h>

#include "json/utf8.h"

namespace inbox {

namespace {

// utf8proc_grapheme_break_stateful, remembered. Its answer and the state it
// leaves depend only on the two scalars and the state it is given, and the
// same few pairs come back again and again in a text (a language's letter
// pairs, the halves of flags, the parts of emoji sequences), so a small table
// of recent questions answers most of them without the property lookups.
class GraphemeBreaks {
 public:
  bool between(utf8proc_int32_t previous, utf8proc_int32_t next, utf8proc_int32_t& state) {
    Entry& entry = entries_[slot(previous, next, state)];
    if (entry.previous != previous || entry.next != next || entry.stateBefore != state) {
      entry = {previous, next, state, state, false};
      entry.breaks = utf8proc_grapheme_break_stateful(previous, next, &entry.stateAfter);
    }
    state = entry.stateAfter;
    return entry.breaks;
  }

 private:
  struct Entry {
    utf8proc_int32_t previous = -1;  // no scalar is negative: matches nothing
    utf8proc_int32_t next = -1;
    utf8proc_int32_t stateBefore = 0;
    utf8proc_int32_t stateAfter = 0;
    bool breaks = false;
  };
  static constexpr size_t kSlots = 64;

  static size_t slot(utf8proc_int32_t previous, utf8proc_int32_t next, utf8proc_int32_t state) {
    const uint32_t key = static_cast<uint32_t>(previous) * 0x9E3779B1u ^
                         static_cast<uint32_t>(next) * 0x85EBCA77u ^ static_cast<uint32_t>(state);
    return (key ^ key >> 16) % kSlots;
  }

  Entry entries_[kSlots];
};

struct ClusterScan {
  size_t clusters;  // clusters passed
  size_t end;       // byte offset where the scan stopped
};

// Walks `text` cluster by cluster and stops before the cluster that would
// exceed `maxClusters`, or at the end of the text. Texts are valid UTF-8 (the
// request reader repairs every line); should an ill-formed byte come anyway,
// it reads as one U+FFFD.
ClusterScan scanClusters(std::string_view text, size_t maxClusters) {
  size_t clusters = 0;
  utf8proc_int32_t previous = -1;
  // Carries what the pairwise rules cannot see: regional-indicator parity and
  // emoji ZWJ sequences. It must see every adjacent pair, in order.
  utf8proc_int32_t breakState = 0;
  GraphemeBreaks breaks;
  for (size_t offset = 0; offset < text.size();) {
    const json::Scalar scalar = json::scalarAt(text, offset);
    const auto value = static_cast<utf8proc_int32_t>(scalar.value);
    const bool startsCluster = previous < 0 || breaks.between(previous, value, breakState);
    if (startsCluster) {
      if (clusters == maxClusters) return {clusters, offset};
      ++clusters;
    }
    previous = value;
    offset += scalar.length;
  }
  return {clusters, text.size()};
}

// TAB belongs to the trimmed set too, but it is a C0 control and so already
// gone when a title is trimmed.
bool isSpaceSeparator(char32_t scalar) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(scalar)) == UTF8PROC_CATEGORY_ZS;
}

// The part of `text` between its leading and trailing space separators.
std::string_view trimSpaceSeparators(std::string_view text) { return json::trimScalars(text, isSpaceSeparator); }

}  // namespace

std::string sanitizeContent(std::string content) {
  // find() looks with memchr, and most contents hold no NUL at all.
  if (content.find('\0') != std::string::npos) std::erase(content, '\0');
  return content;
}

std::optional<std::string> sanitizeTitle(std::string_view title) {
  // In UTF-8 a byte below 0x20 is always the whole scalar: bytes of multi-byte
  // sequences are 0x80 and above.
  std::string withoutControls(title);
  std::erase_if(withoutControls, [](char byte) { return static_cast<unsigned char>(byte) < 0x20; });
  const std::string_view trimmed = trimSpaceSeparators(withoutControls);
  if (trimmed.empty()) return std::nullopt;
  return std::string(firstGraphemes(trimmed, kMaxTitleGraphemes));
}

std::string_view firstGraphemes(std::string_view text, size_t count) {
  return text.substr(0, scanClusters(text, count).end);
}

size_t graphemeCount(std::string_view text) {
  return scanClusters(text, SIZE_MAX).clusters;
}

}  // namespace inbox
