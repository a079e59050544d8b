// The initialize handshake: records who the client is, opens the gate, and
// describes the server. It never fails; malformed params leave the client's
// identity as it was.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "jsonrpc/dispatcher.h"
#include "mcp/session.h"

namespace mcp {

inline constexpr std::string_view kServerName = "mirrow-mcp";
inline constexpr std::string_view kProtocolVersion = "2024-11-05";

jsonrpc::Reply handleInitialize(Session& session, std::optional<json::JSONValue> params,
                                std::string_view serverVersion,
                                const std::function<void(std::string_view)>& log);

}  // namespace mcp
