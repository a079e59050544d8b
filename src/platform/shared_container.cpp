/*
 * Classifies a value already rejected: whatever is neither empty nor quote-led counts as relative,
 * without a path check.
 */
#include "platform/shared_container.h"

namespace platform {

DataHomeIgnored whyIgnored(std::string_view value) {
  if (value.empty()) return DataHomeIgnored::kEmpty;
  if (value.starts_with('"') || value.starts_with('\'')) return DataHomeIgnored::kQuoted;
  return DataHomeIgnored::kRelative;
}

}  // namespace platform
