#include "mcp/initialize.h"

#include "jsonrpc/object_mapper.h"
#include "jsonrpc/utf8.h"
#include "mcp/records.h"

namespace mcp {

jsonrpc::Reply handleInitialize(Session& session, std::optional<jsonrpc::JSONValue> params,
                                std::string_view serverVersion,
                                const std::function<void(std::string_view)>& log) {
  if (params) {
    std::optional<InitializeParams> read = jsonrpc::retypeJSONValue<InitializeParams>(std::move(*params));
    if (read && read->clientInfo)
      session.client = {read->clientInfo->name, read->clientInfo->version};
  }
  session.initialized = true;
  log("initialized by client: " + jsonrpc::shortenedForLog(session.client.clientName) + " v" +
      jsonrpc::shortenedForLog(session.client.clientVersion));

  InitializeResult result{
      .protocolVersion = std::string(kProtocolVersion),
      .capabilities = {},
      .serverInfo = {.name = std::string(kServerName), .version = std::string(serverVersion)},
  };
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
