/*
 * Builds the server/discover result from `server` and fixed values alone, so the handler takes no
 * session and no params.
 */
#include "mcp/discover.h"

#include "mcp/modern.h"
#include "mcp/revisions.h"

namespace mcp {

jsonrpc::Reply handleDiscover(const ServerInfo& server) {
  DiscoverResult result{
      .modern = modernResultFields(server),
      .cache = unchangingResultCache(),
      .supportedVersions = supportedRevisions(),
      .capabilities = {},
  };
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
