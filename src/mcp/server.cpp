#include "mcp/server.h"

#include "mcp/initialize.h"
#include "mcp/tool_catalogue.h"

namespace mcp {

Server::Server(Services services)
    : services_(std::move(services)), dispatcher_([this] { return session_.initialized; }) {
  dispatcher_.handle(
      "initialize",
      [this](const auto& params) {
        return handleInitialize(session_, params, services_.serverVersion, services_.log);
      },
      /*allowedBeforeInitialize=*/true);
  dispatcher_.ignore("notifications/initialized");
  dispatcher_.handle("tools/list", [this](const auto&) { return handleToolsList(services_.log); });
}

}  // namespace mcp
