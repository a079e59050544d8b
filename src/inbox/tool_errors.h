// The refusals of the append_to_inbox tool: the server's own error codes
// (-32001 to -32006) and, for each refusal, the message the host gets and
// the line the log gets. Hosts match on the messages, so they are fixed; the
// paused and disabled ones end with the user's remedy, the system's own
// (inbox/user_switches.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "jsonrpc/errors.h"
#include "store/inbox_store.h"

namespace inbox::errors {

inline constexpr int64_t kEntitlementUnavailable = -32001;
inline constexpr int64_t kRateLimited = -32002;
inline constexpr int64_t kPaused = -32003;
inline constexpr int64_t kInputInvalid = -32004;
inline constexpr int64_t kStoreWriteFailed = -32005;
inline constexpr int64_t kDisabled = -32006;

// A refused call: the error answered, after `logLine` is logged.
struct Refusal {
  jsonrpc::RPCError error;
  std::string logLine;
};

// The paused and disabled answers end with the user's remedy: the notes
// app's settings when it sets the switches, else mirrow-inbox's commands.
Refusal disabled(bool setInNotesApp);
Refusal rateLimited();
Refusal argumentsInvalid();
// `sentGraphemes` is the length of the content as sent, before cleaning.
Refusal contentInvalid(size_t sentGraphemes);
Refusal titleEmpty();
// Logged before the audit row is written; answered after it.
Refusal paused(bool setInNotesApp);
// The store's failure as the host hears it: -32001 without a shared
// directory, else -32005 naming the failing step and the system's error.
Refusal storeFailed(const store::StoreFailure& failure);

}  // namespace inbox::errors
