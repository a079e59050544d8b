// Tool-call routing: checks the shape of a tools/call, logs it, and hands
// calls of append_to_inbox to the tool; any other name is not found.
#pragma once

#include <optional>

#include "inbox/append_to_inbox.h"
#include "jsonrpc/dispatcher.h"
#include "mcp/session.h"
#include "platform/services.h"

namespace mcp {

jsonrpc::Reply handleToolsCall(std::optional<json::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, const platform::Log& log);

}  // namespace mcp
