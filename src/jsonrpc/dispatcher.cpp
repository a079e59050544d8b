#include "jsonrpc/dispatcher.h"

#include <algorithm>
#include <new>

#include "json/utf8.h"
#include "platform/heap.h"

namespace jsonrpc {

namespace {

bool carriesOwnContext(const std::optional<json::JSONValue>& params) {
  const json::JSONValue* meta = params ? params->get("_meta") : nullptr;
  const json::JSONObject* members = meta ? meta->asObject() : nullptr;
  return members && std::any_of(members->begin(), members->end(),
                                [](const auto& member) { return !member.second.isNull(); });
}

}  // namespace

Dispatcher::Dispatcher(std::function<bool()> isInitialized, platform::Log log)
    : isInitialized_(std::move(isInitialized)), log_(std::move(log)) {}

void Dispatcher::handle(std::string method, const json::JSONShape* params, Handler handler, bool allowedBeforeInitialize) {
  if (allowedBeforeInitialize) allowedBeforeInitialize_.insert(method);
  routes_[std::move(method)] = Route{params, std::move(handler)};
}

void Dispatcher::serveModernRequests(const json::JSONShape* params) {
  envelope_ = json::JSONShape{{"jsonrpc"}, {"id"}, {"method"}, {"params", params}};
}

void Dispatcher::handleModern(std::string method, const json::JSONShape* params, Handler handler) {
  modernRoutes_[std::move(method)] = Route{params, std::move(handler)};
}

void Dispatcher::ignoreNotifications(std::string prefix) { notificationPrefix_ = std::move(prefix); }

std::optional<std::string> Dispatcher::answer(std::string& line) {
  Sender sender;
  std::optional<std::string> reply;
  try {
    reply = answerReadable(line, sender);
  } catch (const std::bad_alloc&) {
    // Whatever the line had built is freed by now.
    std::string().swap(line);
    log_(sender.expectsAnswer ? "not enough memory for a message; answered with an error"
                              : "not enough memory for a notification; left unanswered");
    reply = encodeError(sender.id, errors::notEnoughMemory());
  }
  platform::releaseIfLarge(line);
  // JSON-RPC: the sender of a notification must never hear back, whatever
  // became of it; clients drop the connection over an answer they cannot
  // match to a request of theirs.
  if (!sender.expectsAnswer) return std::nullopt;
  return reply;
}

std::optional<std::string> Dispatcher::answerReadable(std::string& line, Sender& sender) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  json::repairUTF8(line);
  if (line.empty()) return std::nullopt;

  JSONRPCRequest request;
  std::optional<json::JSONValue> message = reader_.read(line, envelope_);
  if (!message || !fromJSON(std::move(*message), request)) return encodeError(std::nullopt, errors::parseError());
  sender.id = request.id;
  if (request.jsonrpc != "2.0") return encodeError(request.id, errors::wrongVersion());
  // From here on the message is a valid JSON-RPC request or notification.
  sender.expectsAnswer = !request.isNotification;
  if (!notificationPrefix_.empty() && request.method.starts_with(notificationPrefix_)) return std::nullopt;
  const bool modern = carriesOwnContext(request.params);
  // The params are read again, by the shape of their handler.
  request.params.reset();
  if (!modern && !isInitialized_() && !allowedBeforeInitialize_.contains(request.method))
    return encodeError(request.id, errors::notInitialized());

  const Routes& routes = modern ? modernRoutes_ : routes_;
  auto found = routes.find(request.method);
  if (found == routes.end()) return encodeError(request.id, errors::methodNotFound(request.method));
  Reply reply = route(found->second, request, line);
  if (const auto* result = std::get_if<ResultJSON>(&reply)) return encodeSuccess(request.id, result->text());
  return encodeError(request.id, std::get<RPCError>(reply));
}

Reply Dispatcher::route(const Route& route, JSONRPCRequest& request, std::string& line) {
  if (route.params) {
    // The line has been read whole without failure, so its params are there
    // to be found; null params count as none.
    if (std::optional<std::string_view> text = json::JSONReader::memberText(line, "params")) {
      request.params = reader_.read(*text, *route.params);
      if (request.params && request.params->isNull()) request.params.reset();
    }
  }
  // The params hold all that is read of a long line: its storage goes back
  // before the handler makes more.
  platform::releaseIfLarge(line);
  return route.handler(std::move(request.params));
}

}  // namespace jsonrpc
