#include "inbox/sanitize.h"

#include <algorithm>
#include <cstdint>

#include <utf8proc.h>

namespace inbox {

namespace {

struct Scalar {
  utf8proc_int32_t value;
  size_t length;  // in bytes
};

// The scalar that starts at byte `offset` of `text`. The request reader only
// lets valid UTF-8 through; should an ill-formed byte come anyway, it reads as
// one U+FFFD, so every walk over a text still moves forward and ends.
Scalar scalarAt(std::string_view text, size_t offset) {
  utf8proc_int32_t value;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + offset,
                       static_cast<utf8proc_ssize_t>(text.size() - offset), &value);
  if (length < 1) return {0xFFFD, 1};
  return {value, static_cast<size_t>(length)};
}

struct ClusterScan {
  size_t clusters;  // clusters passed
  size_t end;       // byte offset where the scan stopped
};

// Walks `text` cluster by cluster and stops before the cluster that would
// exceed `maxClusters`, or at the end of the text.
ClusterScan scanClusters(std::string_view text, size_t maxClusters) {
  size_t clusters = 0;
  utf8proc_int32_t previous = -1;
  // Carries what the pairwise rules cannot see: regional-indicator parity and
  // emoji ZWJ sequences. It must see every adjacent pair, in order.
  utf8proc_int32_t breakState = 0;
  for (size_t offset = 0; offset < text.size();) {
    const Scalar scalar = scalarAt(text, offset);
    const bool startsCluster =
        previous < 0 || utf8proc_grapheme_break_stateful(previous, scalar.value, &breakState);
    if (startsCluster) {
      if (clusters == maxClusters) return {clusters, offset};
      ++clusters;
    }
    previous = scalar.value;
    offset += scalar.length;
  }
  return {clusters, text.size()};
}

// TAB belongs to the trimmed set too, but it is a C0 control and so already
// gone when a title is trimmed.
bool isSpaceSeparator(utf8proc_int32_t scalar) {
  return utf8proc_category(scalar) == UTF8PROC_CATEGORY_ZS;
}

// The part of `text` between its leading and trailing space separators.
std::string_view trimSpaceSeparators(std::string_view text) {
  size_t begin = text.size(), end = 0;
  for (size_t offset = 0; offset < text.size();) {
    const Scalar scalar = scalarAt(text, offset);
    if (!isSpaceSeparator(scalar.value)) {
      begin = std::min(begin, offset);
      end = offset + scalar.length;
    }
    offset += scalar.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::string sanitizeContent(std::string content) {
  std::erase(content, '\0');
  return content;
}

std::optional<std::string> sanitizeTitle(std::string_view title) {
  // In UTF-8 a byte below 0x20 is always the whole scalar: bytes of multi-byte
  // sequences are 0x80 and above.
  std::string withoutControls(title);
  std::erase_if(withoutControls, [](char byte) { return static_cast<unsigned char>(byte) < 0x20; });
  const std::string_view trimmed = trimSpaceSeparators(withoutControls);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed.substr(0, scanClusters(trimmed, kMaxTitleGraphemes).end));
}

size_t graphemeCount(std::string_view text) {
  return scanClusters(text, SIZE_MAX).clusters;
}

}  // namespace inbox
