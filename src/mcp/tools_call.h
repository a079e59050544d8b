// Tool-call routing: checks the shape of a tools/call, logs it, and hands
// calls of append_to_inbox to the tool; any other name is not found. Each
// era hears a refusal in its own form: a legacy session as a JSON-RPC error
// with the tool's code, a modern request as a failed call (isError) whose
// text is the same message.
#pragma once

#include <optional>

#include "inbox/append_to_inbox.h"
#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"
#include "mcp/session.h"
#include "platform/services.h"

namespace mcp {

// `client` is who the row names; `server` is named in a modern answer.
jsonrpc::Reply handleToolsCall(std::optional<json::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, std::string_view revision, const ServerInfo& server,
                               const platform::Log& log);

}  // namespace mcp
