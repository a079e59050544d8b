#include "inbox/tool_errors.h"

#include <string_view>

#include "inbox/limits.h"

namespace inbox::errors {

namespace {

// A refusal whose log line is its message.
Refusal logged(int64_t code, std::string message) {
  std::string logLine = message;
  return {{code, std::move(message)}, std::move(logLine)};
}

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

Refusal disabled() {
  constexpr std::string_view kWhat = "disabled: MCP is disabled in Mirrow";
  return {{kDisabled, str(kWhat) + " (Settings \u2192 MCP \u2192 Enable)"}, str(kWhat) + ", refusing tool call"};
}

Refusal rateLimited() {
  const std::string what = "rate_limited: " + std::to_string(kMaxWritesPerWindow) + " writes";
  return {{kRateLimited, what + " per minute exceeded"}, what + "/minute exceeded"};
}

Refusal argumentsInvalid() { return logged(kInputInvalid, "input_invalid: arguments missing or wrong shape"); }

Refusal contentInvalid(size_t sentGraphemes) {
  constexpr std::string_view kWhat = "input_invalid: content empty or ";
  return {{kInputInvalid, str(kWhat) + "exceeds " + groupedDigits(kMaxContentGraphemes) + " graphemes"},
          str(kWhat) + "> " + std::to_string(kMaxContentGraphemes / 1000) + "k graphemes (raw len: " +
              std::to_string(sentGraphemes) + ")"};
}

Refusal titleEmpty() { return logged(kInputInvalid, "input_invalid: title empty after sanitize"); }

Refusal paused() {
  return {{kPaused, "paused: MCP is paused in Mirrow (Settings \u2192 MCP \u2192 Resume)"},
          "paused: writing paused_by_user row for audit, returning " + std::to_string(kPaused)};
}

}  // namespace inbox::errors
