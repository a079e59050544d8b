#include "mcp/revisions.h"

namespace mcp {

namespace {
// The revisions initialize agrees on, newest first.
constexpr std::string_view kLegacyRevisions[] = {"2025-11-25", "2025-06-18", "2024-11-05"};
}  // namespace

std::string_view agreedRevision(const std::optional<std::string>& requested) {
  if (requested) {
    for (std::string_view known : kLegacyRevisions)
      if (*requested == known) return known;
  }
  return kDefaultRevision;
}

const std::vector<std::string>& supportedRevisions() {
  static const std::vector<std::string> revisions = [] {
    std::vector<std::string> all{std::string(kModernRevision)};
    for (std::string_view legacy : kLegacyRevisions) all.emplace_back(legacy);
    return all;
  }();
  return revisions;
}

bool describesToolTitles(std::string_view revision) {
  // A revision is a date, and dates in this form sort as text.
  return revision >= "2025-06-18";
}

}  // namespace mcp
