/*
 * Builds the two texts of a refused call: the error that answers the client and the line for the
 * log. The functions only put values together; AppendToInbox::run logs the line first and then
 * returns the error. Where one wording serves both, the message is copied, otherwise the two are
 * written side by side from shared pieces. Store failures are translated from the failing step
 * into a code and a message.
 */
#include "inbox/tool_errors.h"

#include <string_view>

#include "inbox/limits.h"
#include "inbox/user_switches.h"
#include "platform/system_error.h"
#include "store/inbox_row.h"

namespace inbox::errors {

namespace {

// A refusal whose log line is its message.
Refusal logged(int64_t code, std::string message) {
  // The copy has to come first, because the next line moves `message` into the error.
  std::string logLine = message;
  return {{code, std::move(message)}, std::move(logLine)};
}

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

Refusal disabled(bool setInNotesApp) {
  constexpr std::string_view kWhat = "disabled: MCP is disabled in Mirrow";
  // The hint goes into the answer alone; the log line ends with the refused call instead.
  const std::string_view hint = setInNotesApp ? kNotesAppEnableHint : kEnableHint;
  return {{kDisabled, str(kWhat) + " (" + str(hint) + ")"}, str(kWhat) + ", refusing tool call"};
}

Refusal rateLimited() {
  // With the limit at 100 the answer reads "rate_limited: 100 writes per minute exceeded" and the
  // log "rate_limited: 100 writes/minute exceeded".
  const std::string what = "rate_limited: " + std::to_string(kMaxWritesPerWindow) + " writes";
  return {{kRateLimited, what + " per minute exceeded"}, what + "/minute exceeded"};
}

Refusal argumentsInvalid() { return logged(kInputInvalid, "input_invalid: arguments missing or wrong shape"); }

Refusal contentInvalid(size_t sentGraphemes) {
  constexpr std::string_view kWhat = "input_invalid: content empty or ";
  // Empty and oversized content share this wording, and the raw length in the log tells them
  // apart: three NULs are cleaned to nothing and log "raw len: 3". The limit shows as "100,000" in
  // the answer and "100k" in the log; the division drops any remainder, so the short form is exact
  // only for a multiple of 1000.
  return {{kInputInvalid, str(kWhat) + "exceeds " + groupedDigits(kMaxContentGraphemes) + " graphemes"},
          str(kWhat) + "> " + std::to_string(kMaxContentGraphemes / 1000) + "k graphemes (raw len: " +
              std::to_string(sentGraphemes) + ")"};
}

Refusal titleEmpty() { return logged(kInputInvalid, "input_invalid: title empty after sanitize"); }

Refusal paused(bool setInNotesApp) {
  const std::string_view hint = setInNotesApp ? kNotesAppResumeHint : kResumeHint;
  return {{kPaused, "paused: MCP is paused in Mirrow (" + str(hint) + ")"},
          "paused: writing " + std::string(store::kStatusPausedByUser) + " row for audit, returning " +
              std::to_string(kPaused)};
}

Refusal storeFailed(const store::StoreFailure& failure) {
  using Step = store::StoreFailure::Step;
  // The system's text for the failing call's error follows the step's name
  // (every step named so carries one).
  const auto failedAt = [&failure](std::string_view step) {
    return "store_write_failed: " + str(step) + ": " + failure.error->text();
  };
  // The code is preset, so a case normally fills in just the message; kNoContainer replaces both.
  jsonrpc::RPCError error{kStoreWriteFailed, ""};
  switch (failure.step) {
    case Step::kNoContainer: error = {kEntitlementUnavailable, "entitlement_unavailable: containerURL nil"}; break;
    // Names the directory and what stands there, so the user can move it.
    case Step::kMakeDirectory: error.message = "store_write_failed: " + platform::describe(*failure.directory); break;
    case Step::kEncode: error.message = "store_write_failed: encode"; break;
    case Step::kOpen: error.message = failedAt("open"); break;
    case Step::kFstat: error.message = failedAt("fstat"); break;
    // Another user's file is refused in the same words; the log tells why.
    case Step::kNotRegularFile:
    case Step::kNotOwned: error.message = "store_write_failed: not a regular file"; break;
    case Step::kLockTimedOut:
      // Whole units only: a count of 2500 would be shown as 2 s.
      error.message = "store_write_failed: open: the lock on " + str(store::kInboxFileName) +
                      " is still held by another process after " + std::to_string(store::kLockWait.count() / 1000) +
                      " s";
      break;
    case Step::kRead: error.message = failedAt("read"); break;
    case Step::kWrite: error.message = failedAt("write"); break;
    case Step::kShortWrite: error.message = "store_write_failed: short write"; break;
    // The flush keeps the name of the call clients already match on.
    case Step::kFlush: error.message = failedAt("F_FULLFSYNC"); break;
  }
  // Built after the switch, when code and message are final, and before `error` is moved out
  // below. A failed encode gives "append failed: code=-32005 msg=store_write_failed: encode".
  std::string logLine = "append failed: code=" + std::to_string(error.code) + " msg=" + error.message;
  if (failure.step == Step::kNotOwned) logLine += " (" + str(store::kInboxFileName) + " is owned by another user)";
  return {std::move(error), std::move(logLine)};
}

}  // namespace inbox::errors
