#include "mcp/server.h"

#include "mcp/discover.h"
#include "mcp/initialize.h"
#include "mcp/modern.h"
#include "mcp/revisions.h"
#include "mcp/tool_catalogue.h"
#include "mcp/tools_call.h"

namespace mcp {

namespace {

// The methods the server answers, numbered for the dispatcher's tables.
enum Method : size_t { kInitialize, kPing, kToolsList, kToolsCall, kServerDiscover, kMethodCount };

// Told apart by a switch over the names' lengths, then compared whole.
size_t methodNumber(std::string_view name) {
  switch (name.size()) {
    case 4:
      if (name == "ping") return kPing;
      break;
    case 10:
      if (name == "tools/list") return kToolsList;
      if (name == "tools/call") return kToolsCall;
      if (name == "initialize") return kInitialize;
      break;
    case 15:
      if (name == "server/discover") return kServerDiscover;
      break;
  }
  return jsonrpc::kUnknownMethod;
}

}  // namespace

Server::Server(Services services)
    : services_(std::move(services)),
      serverInfo_{std::string(kServerName), services_.serverVersion},
      toolCatalogue_(serverInfo_),
      appendToInbox_(services_.log, inbox::ControlFlags(services_.sharedContainer),
                     inbox::WriteRateLimiter(services_.now),
                     store::InboxStore(services_.sharedContainer, services_.now, services_.log)),
      dispatcher_(methodNumber, kMethodCount, [this] { return session_.initialized; }, services_.log) {
  dispatcher_.handle(
      kInitialize, &kInitializeParamsShape,
      [this](std::optional<json::JSONValue> params) {
        jsonrpc::Reply reply = handleInitialize(session_, std::move(params), services_.serverVersion, services_.log);
        // A host lists the tools right after the handshake, and polls for
        // them: the session's form of the catalogue is settled and encoded
        // with it, so that a poll compares no dates.
        toolsListForm_ = ToolCatalogue::legacyForm(session_.revision);
        toolCatalogue_.encodeAhead(toolsListForm_);
        return reply;
      },
      /*allowedBeforeInitialize=*/true);
  dispatcher_.ignoreNotifications("notifications/");
  // Hosts ping to see that the server is alive, before the handshake too,
  // every few seconds: an empty result, no log line.
  dispatcher_.handle(
      kPing, nullptr, [](auto) { return jsonrpc::ResultJSON{std::string_view("{}")}; },
      /*allowedBeforeInitialize=*/true);
  dispatcher_.handle(kToolsList, nullptr, [this](auto) { return toolCatalogue_.list(toolsListForm_, services_.log); });
  dispatcher_.handle(kToolsCall, &kToolsCallParamsShape, [this](std::optional<json::JSONValue> params) {
    return handleToolsCall(std::move(params), appendToInbox_, session_.client, session_.revision, serverInfo_,
                           services_.log);
  });

  // Modern requests name their revision and client in every request, and
  // need no handshake.
  dispatcher_.serveModernRequests(&kModernParamsShape);
  const ModernHandler discover = [this](auto, const ClientIdentity&) { return handleDiscover(serverInfo_); };
  handleModern(kServerDiscover, &kModernParamsShape, discover);
  // server/discover belongs to the modern era, whose every request names its
  // revision: a probe that does not comes by the legacy route, before the
  // handshake too, and is refused for what its _meta lacks.
  dispatcher_.handle(kServerDiscover, &kModernParamsShape, checkingMeta(discover),
                     /*allowedBeforeInitialize=*/true);
  handleModern(kToolsList, &kModernParamsShape, [this](auto, const ClientIdentity&) {
    return toolCatalogue_.list(ToolCatalogue::Form::kModern, services_.log);
  });
  handleModern(kToolsCall, &kModernToolsCallParamsShape,
               [this](std::optional<json::JSONValue> params, const ClientIdentity& client) {
                 return handleToolsCall(std::move(params), appendToInbox_, client, kModernRevision, serverInfo_,
                                        services_.log);
               });
}

jsonrpc::Handler Server::checkingMeta(ModernHandler handler) {
  return [handler = std::move(handler)](std::optional<json::JSONValue> params) -> jsonrpc::Reply {
    std::variant<ClientIdentity, jsonrpc::RPCError> checked = checkRequestMeta(params);
    if (auto* refusal = std::get_if<jsonrpc::RPCError>(&checked)) return std::move(*refusal);
    return handler(std::move(params), std::get<ClientIdentity>(checked));
  };
}

void Server::handleModern(size_t method, const json::JSONShape* params, ModernHandler handler) {
  dispatcher_.handleModern(method, params, checkingMeta(std::move(handler)));
}

}  // namespace mcp
