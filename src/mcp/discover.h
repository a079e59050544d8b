// server/discover: what a client may learn before anything else, in either
// era: the revisions served, the capabilities, and who the server is. A probe
// without a revision of its own is answered the same, so that a client
// finding out which era the server speaks never waits or fails.
#pragma once

#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"

namespace mcp {

jsonrpc::Reply handleDiscover(const ServerInfo& server);

}  // namespace mcp
