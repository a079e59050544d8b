// Server: the whole protocol surface as string in, string out. It wires the
// handshake, discovery, the catalogue and the tool call into the dispatcher,
// for the session a legacy client opens and for modern requests, which
// carry their own context, and holds the session. Tests drive it line by
// line without a process.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inbox/append_to_inbox.h"
#include "jsonrpc/dispatcher.h"
#include "mcp/records.h"
#include "mcp/session.h"
#include "mcp/tool_catalogue.h"
#include "platform/services.h"

namespace mcp {

// What the handlers need from outside the protocol.
struct Services {
  platform::Log log;
  std::string serverVersion;
  platform::ContainerLookup sharedContainer;
  platform::WallClock now;
};

class Server {
 public:
  explicit Server(Services services);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // One input line (without LF) in; its answer line (without LF) out, valid
  // until the next line, or nothing when the line gets no answer.
  std::optional<std::string_view> answer(std::string& line) { return dispatcher_.answer(line); }

  const Session& session() const { return session_; }

 private:
  // A modern handler: the request's params, and the client its _meta
  // names once that has been checked.
  using ModernHandler =
      std::function<jsonrpc::Reply(std::optional<json::JSONValue> params, const ClientIdentity& client)>;
  // `handler` behind the check of the request's _meta, which may refuse it.
  static jsonrpc::Handler checkingMeta(ModernHandler handler);
  void handleModern(size_t method, const json::JSONShape* params, ModernHandler handler);

  Services services_;
  ServerInfo serverInfo_;
  ToolCatalogue toolCatalogue_;
  Session session_;
  // The session's form of the catalogue, settled with its revision.
  ToolCatalogue::Form toolsListForm_ = ToolCatalogue::legacyForm(kDefaultRevision);
  inbox::AppendToInbox appendToInbox_;
  jsonrpc::Dispatcher dispatcher_;
};

}  // namespace mcp
