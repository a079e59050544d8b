#include "platform/log_text.h"

namespace platform {

std::string_view utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Back over continuation bytes (10xxxxxx) to the start of their character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string shortenedForLog(std::string_view clientText) {
  if (clientText.size() <= kLoggedClientTextBytes) return std::string(clientText);
  std::string shortened(utf8Prefix(clientText, kLoggedClientTextBytes));
  shortened += "\u2026 (" + std::to_string(clientText.size()) + " bytes)";
  return shortened;
}

}  // namespace platform
