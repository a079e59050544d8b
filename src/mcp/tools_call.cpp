#include "mcp/tools_call.h"

#include "jsonrpc/object_mapper.h"
#include "jsonrpc/utf8.h"
#include "mcp/records.h"
#include "mcp/tool_catalogue.h"

namespace mcp {

jsonrpc::Reply handleToolsCall(std::optional<jsonrpc::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, const std::function<void(std::string_view)>& log) {
  std::optional<ToolsCallParams> call;
  if (params) call = jsonrpc::retypeJSONValue<ToolsCallParams>(std::move(*params));
  if (!call) {
    jsonrpc::RPCError error = jsonrpc::errors::toolsCallParamsInvalid();
    log(error.message);
    return error;
  }

  // The name is the client's: the log gets it shortened, the answer whole.
  const std::string loggedName = jsonrpc::shortenedForLog(call->name);
  log("tools/call: " + loggedName);
  if (call->name != kAppendToInboxTool) {
    log(jsonrpc::errors::toolNotFound(loggedName).message);
    return jsonrpc::errors::toolNotFound(call->name);
  }

  inbox::ToolOutcome outcome = tool.run(std::move(call->arguments), client.clientName, client.clientVersion);
  if (auto* refusal = std::get_if<jsonrpc::RPCError>(&outcome)) return std::move(*refusal);
  ToolsCallResult result{{TextContent{.type = "text", .text = std::get<std::string>(std::move(outcome))}}};
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
