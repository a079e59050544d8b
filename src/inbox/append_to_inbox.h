// The append_to_inbox tool: its guards in order (disabled, rate limit,
// arguments, content, title, paused), the row it stores, and the one log line
// and one outcome of every call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "inbox/control_flags.h"
#include "inbox/rate_limiter.h"
#include "jsonrpc/errors.h"
#include "jsonrpc/json_reader.h"
#include "jsonrpc/json_value.h"
#include "store/inbox_store.h"

namespace inbox {

struct AppendToInboxArgs {
  std::string content;
  std::optional<std::string> title;
};

// The members of the arguments that are read: nothing else of them is built.
extern const jsonrpc::JSONShape kAppendToInboxArgsShape;

bool fromJSON(jsonrpc::JSONValue&& value, AppendToInboxArgs& out);

// The confirmation text for the assistant, or the refusal.
using ToolOutcome = std::variant<std::string, jsonrpc::RPCError>;

class AppendToInbox {
 public:
  using Log = std::function<void(std::string_view message)>;

  AppendToInbox(Log log, ControlFlags flags, WriteRateLimiter limiter, store::InboxStore store);

  // `arguments` as the call carried them (absent when missing or null); the
  // client's name and version go into the row.
  ToolOutcome run(std::optional<jsonrpc::JSONValue> arguments, std::string_view clientName,
                  std::string_view clientVersion);

 private:
  Log log_;
  ControlFlags flags_;
  WriteRateLimiter limiter_;
  store::InboxStore store_;
};

}  // namespace inbox
