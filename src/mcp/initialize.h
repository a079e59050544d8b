// The initialize handshake: records who the client is, agrees on a legacy
// revision, opens the gate, and describes the server. It never fails;
// malformed client information leaves the client's identity as it was.
#pragma once

#include <optional>
#include <string_view>

#include "jsonrpc/dispatcher.h"
#include "mcp/session.h"
#include "platform/services.h"

namespace mcp {

inline constexpr std::string_view kServerName = "mirrow-mcp";

jsonrpc::Reply handleInitialize(Session& session, std::optional<json::JSONValue> params,
                                std::string_view serverVersion,
                                const platform::Log& log);

}  // namespace mcp
