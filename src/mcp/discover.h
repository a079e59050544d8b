// server/discover: what a modern client may learn before anything else:
// the revisions served, the capabilities, and who the server is. The answer
// is the same whoever asks, before a legacy handshake and after it.
#pragma once

#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"

namespace mcp {

jsonrpc::Reply handleDiscover(const ServerInfo& server);

}  // namespace mcp
