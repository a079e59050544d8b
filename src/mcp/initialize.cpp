/*
 * Turns the initialize params into session state and answers from it: the client and revision are
 * stored first, because the log line and the result read them back.
 */
#include "mcp/initialize.h"

#include "json/object_mapper.h"
#include "mcp/records.h"
#include "platform/log_text.h"

namespace mcp {

jsonrpc::Reply handleInitialize(Session& session, std::optional<json::JSONValue> params,
                                std::string_view serverVersion,
                                const platform::Log& log) {
  std::optional<InitializeParams> read;
  if (params) read = json::retypeJSONValue<InitializeParams>(std::move(*params));
  if (read && read->clientInfo) session.client = {read->clientInfo->name, read->clientInfo->version};
  // Unlike the client, the revision is set anew on each call: an absent, malformed or unlisted one
  // gives 2024-11-05, even if an earlier call agreed on another.
  session.revision = agreedRevision(read ? read->protocolVersion : std::nullopt);
  session.initialized = true;
  log("initialized by client: " + platform::shortenedForLog(session.client.clientName) + " v" +
      platform::shortenedForLog(session.client.clientVersion));

  InitializeResult result{
      .protocolVersion = std::string(session.revision),
      .capabilities = {},
      .serverInfo = {.name = std::string(kServerName), .version = std::string(serverVersion)},
  };
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
