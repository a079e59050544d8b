// The append_to_inbox tool: its guards in order (disabled, rate limit,
// arguments, content, title, paused), the row it stores, and the one log line
// and one outcome of every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "inbox/control_flags.h"
#include "inbox/rate_limiter.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "jsonrpc/errors.h"
#include "platform/services.h"
#include "store/inbox_store.h"

namespace inbox {

struct AppendToInboxArgs {
  std::string content;
  std::optional<std::string> title;
};

// The members of the arguments that are read: nothing else of them is built.
extern const json::JSONShape kAppendToInboxArgsShape;

bool fromJSON(json::JSONValue&& value, AppendToInboxArgs& out);

// The confirmation text for the assistant, or the refusal.
using ToolOutcome = std::variant<std::string, jsonrpc::RPCError>;

class AppendToInbox {
 public:
  AppendToInbox(platform::Log log, ControlFlags flags, WriteRateLimiter limiter, store::InboxStore store);

  // `arguments` as the call carried them (absent when missing or null); the
  // client's name and version go into the row.
  ToolOutcome run(std::optional<json::JSONValue> arguments, std::string_view clientName,
                  std::string_view clientVersion);

 private:
  platform::Log log_;
  ControlFlags flags_;
  WriteRateLimiter limiter_;
  store::InboxStore store_;
};

}  // namespace inbox
