// The initialize handshake: records who the client is, opens the gate, and
// describes the server. It never fails; malformed params leave the client's
// identity as it was.
#pragma once

#include <optional>
#include <string_view>

#include "jsonrpc/dispatcher.h"
#include "mcp/session.h"
#include "platform/services.h"

namespace mcp {

inline constexpr std::string_view kServerName = "mirrow-mcp";
inline constexpr std::string_view kProtocolVersion = "2024-11-05";

jsonrpc::Reply handleInitialize(Session& session, std::optional<json::JSONValue> params,
                                std::string_view serverVersion,
                                const platform::Log& log);

}  // namespace mcp
