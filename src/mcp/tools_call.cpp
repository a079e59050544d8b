#include "mcp/tools_call.h"

#include "inbox/tool_errors.h"
#include "json/object_mapper.h"
#include "mcp/modern.h"
#include "mcp/revisions.h"
#include "mcp/tool_catalogue.h"
#include "platform/log_text.h"

namespace mcp {

namespace {

// What makes the params of a modern tools/call (an object, as its _meta
// is in it) no call at all, or nothing when they are one; a legacy session is
// told less.
std::optional<std::string_view> modernCallFault(const std::optional<json::JSONValue>& params) {
  const json::JSONValue* name = params ? params->get("name") : nullptr;
  if (!name || !name->asString()) return "invalid params: name missing or not a string";
  const json::JSONValue* arguments = params->get("arguments");
  if (arguments && !arguments->isNull() && !arguments->asObject()) return "invalid params: arguments not an object";
  return std::nullopt;
}

}  // namespace

jsonrpc::Reply handleToolsCall(std::optional<json::JSONValue> params, inbox::AppendToInbox& tool,
                               const ClientIdentity& client, std::string_view revision, const ServerInfo& server,
                               const platform::Log& log) {
  const bool modern = revision == kModernRevision;
  // Both refusals here are logged with their own message.
  const auto refuse = [&log](jsonrpc::RPCError error) -> jsonrpc::Reply {
    log(error.message);
    return error;
  };
  if (modern) {
    if (std::optional<std::string_view> fault = modernCallFault(params))
      return refuse({jsonrpc::errors::kInvalidParams, std::string(*fault)});
  }
  std::optional<ToolsCallParams> call;
  if (params) call = json::retypeJSONValue<ToolsCallParams>(std::move(*params));
  if (!call)
    return refuse({inbox::errors::kInputInvalid, "input_invalid: tools/call params missing or wrong shape"});

  // The name is the client's: the log gets it shortened, the answer whole.
  const std::string loggedName = platform::shortenedForLog(call->name);
  log("tools/call: " + loggedName);
  if (call->name != kAppendToInboxTool) {
    log("tool not found: " + loggedName);
    // The modern era counts a tool the server lacks among invalid params.
    if (modern) return jsonrpc::RPCError{jsonrpc::errors::kInvalidParams, "Unknown tool: " + call->name};
    return jsonrpc::RPCError{jsonrpc::errors::kMethodNotFound, "tool not found: " + call->name};
  }

  inbox::ToolOutcome outcome = tool.run(std::move(call->arguments), client.clientName, client.clientVersion);
  auto* refusal = std::get_if<jsonrpc::RPCError>(&outcome);
  // A legacy session hears a refusal as a JSON-RPC error; the modern era hands
  // it to the model as a failed call whose text is the same message.
  if (refusal && !modern) return std::move(*refusal);
  std::string text = refusal ? std::move(refusal->message) : std::get<std::string>(std::move(outcome));
  ToolsCallResult result{
      .content = {TextContent{.type = "text", .text = std::move(text)}},
      .isError = refusal != nullptr,
      .modern = modern ? std::optional(modernResultFields(server)) : std::nullopt,
  };
  return jsonrpc::ResultJSON{resultJSON(result)};
}

}  // namespace mcp
