#include "mcp/tools_call.h"

#include "json/object_mapper.h"
#include "mcp/records.h"
#include "mcp/tool_catalogue.h"

namespace mcp {

jsonrpc::Reply handleToolsCall(std::optional<json::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, const std::function<void(std::string_view)>& log) {
  std::optional<ToolsCallParams> call;
  if (params) call = json::retypeJSONValue<ToolsCallParams>(std::move(*params));
  if (!call) {
    jsonrpc::RPCError error = jsonrpc::errors::toolsCallParamsInvalid();
    log(error.message);
    return error;
  }

  log("tools/call: " + call->name);
  if (call->name != kAppendToInboxTool) {
    jsonrpc::RPCError error = jsonrpc::errors::toolNotFound(call->name);
    log(error.message);
    return error;
  }

  inbox::ToolOutcome outcome = tool.run(std::move(call->arguments), client.clientName, client.clientVersion);
  if (auto* refusal = std::get_if<jsonrpc::RPCError>(&outcome)) return std::move(*refusal);
  ToolsCallResult result{{TextContent{.type = "text", .text = std::get<std::string>(std::move(outcome))}}};
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
