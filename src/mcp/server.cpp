#include "mcp/server.h"

#include "mcp/initialize.h"
#include "mcp/records.h"
#include "mcp/tool_catalogue.h"
#include "mcp/tools_call.h"

namespace mcp {

Server::Server(Services services)
    : services_(std::move(services)),
      appendToInbox_(services_.log, inbox::ControlFlags(services_.sharedContainer),
                     inbox::WriteRateLimiter(services_.now),
                     store::InboxStore(services_.sharedContainer, services_.now, services_.log)),
      dispatcher_([this] { return session_.initialized; }, services_.log) {
  dispatcher_.handle(
      "initialize", &kInitializeParamsShape,
      [this](std::optional<json::JSONValue> params) {
        return handleInitialize(session_, std::move(params), services_.serverVersion, services_.log);
      },
      /*allowedBeforeInitialize=*/true);
  dispatcher_.ignoreNotifications("notifications/");
  // Hosts ping to see that the server is alive, before the handshake too,
  // every few seconds: an empty result, no log line.
  dispatcher_.handle(
      "ping", nullptr, [](auto) { return jsonrpc::ResultJSON{std::string_view("{}")}; },
      /*allowedBeforeInitialize=*/true);
  dispatcher_.handle("tools/list", nullptr,
                     [this](auto) { return handleToolsList(session_.revision, services_.log); });
  dispatcher_.handle("tools/call", &kToolsCallParamsShape, [this](std::optional<json::JSONValue> params) {
    return handleToolsCall(std::move(params), appendToInbox_, session_.client, services_.log);
  });
}

}  // namespace mcp
