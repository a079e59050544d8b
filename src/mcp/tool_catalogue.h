// The tool catalogue: the one tool, append_to_inbox, with the texts that tell
// the assistant when and how to use it, served word for word in the form of
// the revision that asks.
#pragma once

#include <string_view>

#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"
#include "platform/services.h"

namespace mcp {

inline constexpr std::string_view kAppendToInboxTool = "append_to_inbox";

// `server` is named in a modern answer.
jsonrpc::Reply handleToolsList(std::string_view revision, const ServerInfo& server, const platform::Log& log);

}  // namespace mcp
