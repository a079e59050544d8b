#include "mcp/tools_call.h"

#include "inbox/tool_errors.h"
#include "json/object_mapper.h"
#include "mcp/modern.h"
#include "mcp/revisions.h"
#include "mcp/tool_catalogue.h"
#include "platform/log_text.h"

namespace mcp {

jsonrpc::Reply handleToolsCall(std::optional<json::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, std::string_view revision, const ServerInfo& server,
                               const platform::Log& log) {
  std::optional<ToolsCallParams> call;
  if (params) call = json::retypeJSONValue<ToolsCallParams>(std::move(*params));
  // Both refusals here are logged with their own message.
  const auto refuse = [&log](jsonrpc::RPCError error) -> jsonrpc::Reply {
    log(error.message);
    return error;
  };
  if (!call)
    return refuse({inbox::errors::kInputInvalid, "input_invalid: tools/call params missing or wrong shape"});

  // The name is the client's: the log gets it shortened, the answer whole.
  const std::string loggedName = platform::shortenedForLog(call->name);
  log("tools/call: " + loggedName);
  if (call->name != kAppendToInboxTool) {
    constexpr std::string_view kToolNotFound = "tool not found: ";
    log(std::string(kToolNotFound) + loggedName);
    return jsonrpc::RPCError{jsonrpc::errors::kMethodNotFound, std::string(kToolNotFound) + call->name};
  }

  inbox::ToolOutcome outcome = tool.run(std::move(call->arguments), client.clientName, client.clientVersion);
  if (auto* refusal = std::get_if<jsonrpc::RPCError>(&outcome)) return std::move(*refusal);
  ToolsCallResult result{
      .content = {TextContent{.type = "text", .text = std::get<std::string>(std::move(outcome))}},
      .modern = revision == kModernRevision ? std::optional(modernResultFields(server)) : std::nullopt,
  };
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
