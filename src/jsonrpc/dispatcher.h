// Dispatcher: turns one input line into its one answer line. It owns the
// checks every message passes (readable, version "2.0", the handshake gate)
// and the routing by method, in two tables indexed by the methods' numbers:
// one for requests of the session the handshake opens, one for requests that
// carry their own context.
// Handlers return their reply as a value, so every request is answered
// exactly once, by this class alone, and a notification (a message without
// an id, whatever its method) never. It is also the one place where running
// out of memory while handling a line is turned into an answer, so that the
// server goes on with the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_reader.h"
#include "jsonrpc/errors.h"
#include "jsonrpc/protocol.h"
#include "platform/services.h"

namespace jsonrpc {

// A success result: its JSON text made for this answer, or a view of text
// that outlives the answer, or the answers of a result that never changes
// (which outlive the dispatcher's use of them).
struct ResultJSON {
  std::variant<std::string, std::string_view, UnchangingSuccess*> json;
};
using Reply = std::variant<ResultJSON, RPCError>;
// A handler owns the params it is given: it may take them apart.
using Handler = std::function<Reply(std::optional<json::JSONValue> params)>;

// The number of a known method, below the `methodCount` the dispatcher was
// made with, told from its name (a switch over the known names, say), or
// kUnknownMethod.
using MethodNumber = size_t (*)(std::string_view name);
inline constexpr size_t kUnknownMethod = SIZE_MAX;

class Dispatcher {
 public:
  // `isInitialized` tells whether the handshake has happened; until it has,
  // only methods registered as allowed before it pass the gate.
  Dispatcher(MethodNumber methodNumber, size_t methodCount, std::function<bool()> isInitialized,
             platform::Log log = [](std::string_view) {});
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // `params` lists what the handler reads of the params; nothing else of
  // them is built. Without a shape the handler is given no params at all.
  void handle(size_t method, const json::JSONShape* params, Handler handler, bool allowedBeforeInitialize = false);
  // Requests may carry their own context in their params' `_meta`, as modern
  // MCP requests (revision 2026-07-28 and later) do: one whose params, read by
  // `params`, hold a `_meta` with any member that is not null is a modern
  // request. It is routed among the handlers registered with handleModern
  // alone, and never meets the gate.
  void serveModernRequests(const json::JSONShape* params);
  void handleModern(size_t method, const json::JSONShape* params, Handler handler);
  // Methods beginning with `prefix` are notifications: never answered, never
  // logged, and they change nothing (they do not open the gate either),
  // whether or not they carry an id.
  void ignoreNotifications(std::string prefix);

  // `line` is one input line without its LF. Returns the answer line without
  // its LF (valid until the next call), or nothing for a blank line and a
  // notification: a message without an id is handled like a request, but its
  // answer is dropped. A line that is no readable request is answered all
  // the same, with the null id; one not of version "2.0" with its own id
  // (null when it has none). The line is repaired in place (trailing
  // CR, invalid UTF-8), and a long line is released (left empty) once its
  // params have been read.
  std::optional<std::string_view> answer(std::string& line);

 private:
  struct Route {
    const json::JSONShape* params = nullptr;
    Handler handler;  // none: the method is not served by this table
    bool allowedBeforeInitialize = false;
  };
  using Routes = std::vector<Route>;

  // Who hears back about a line: the request as read (its id names the
  // sender once the whole line has been read), and whether anyone does at all.
  struct Sender {
    JSONRPCRequest request;
    bool read = false;
    bool expectsAnswer = true;

    std::optional<JSONRPCID> id() const { return read ? request.id : std::nullopt; }
  };

  std::optional<std::string_view> answerReadable(std::string& line, Sender& sender);
  Reply route(const Route& route, const JSONRPCRequest& request, std::string& line);
  // The answer line of an error, kept in answer_.
  std::string_view error(const std::optional<JSONRPCID>& id, const RPCError& error);

  MethodNumber methodNumber_;
  std::function<bool()> isInitialized_;
  platform::Log log_;
  Routes routes_;
  Routes modernRoutes_;
  // What the params of a request are read by to see whether it carries its
  // own context; none until modern requests are served.
  const json::JSONShape* modernParams_ = nullptr;
  std::string notificationPrefix_;
  RequestReader requestReader_;
  json::JSONReader reader_;
  // The answer line made last, whose storage each answer reuses.
  std::string answer_;
};

}  // namespace jsonrpc
