#include "jsonrpc/dispatcher.h"

#include <algorithm>
#include <new>

#include "json/utf8.h"
#include "platform/heap.h"

namespace jsonrpc {

namespace {

// Whether the params, read by `shape`, hold a `_meta` with a member that is
// not null. Params that never name it (neither as it is nor escaped) are not
// read for it.
bool carriesOwnContext(const std::optional<std::string_view>& paramsText, const json::JSONShape* shape,
                       const json::JSONReader& reader) {
  if (!shape || !paramsText || !paramsText->starts_with('{') ||
      (paramsText->find("_meta") == std::string_view::npos && paramsText->find('\\') == std::string_view::npos))
    return false;
  const std::optional<json::JSONValue> params = reader.read(*paramsText, *shape);
  const json::JSONValue* meta = params ? params->get("_meta") : nullptr;
  const json::JSONObject* members = meta ? meta->asObject() : nullptr;
  return members && std::any_of(members->begin(), members->end(),
                                [](const auto& member) { return !member.second.isNull(); });
}

}  // namespace

Dispatcher::Dispatcher(std::function<bool()> isInitialized, platform::Log log)
    : isInitialized_(std::move(isInitialized)), log_(std::move(log)) {}

void Dispatcher::handle(std::string method, const json::JSONShape* params, Handler handler,
                        bool allowedBeforeInitialize) {
  if (allowedBeforeInitialize) allowedBeforeInitialize_.insert(method);
  routes_[std::move(method)] = Route{params, std::move(handler)};
}

void Dispatcher::serveModernRequests(const json::JSONShape* params) { modernParams_ = params; }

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

  std::optional<JSONRPCRequest> read = readRequest(line);
  if (!read) return encodeError(std::nullopt, errors::parseError());
  JSONRPCRequest& request = *read;
  sender.id = request.id;
  if (request.jsonrpc != "2.0") return encodeError(request.id, errors::wrongVersion());
  // From here on the message is a valid JSON-RPC request or notification.
  sender.expectsAnswer = !request.isNotification;
  if (!notificationPrefix_.empty() && request.method.starts_with(notificationPrefix_)) return std::nullopt;
  const bool modern = carriesOwnContext(request.params, modernParams_, reader_);
  if (!modern && !isInitialized_() && !allowedBeforeInitialize_.contains(request.method))
    return encodeError(request.id, errors::notInitialized());

  const Routes& routes = modern ? modernRoutes_ : routes_;
  auto found = routes.find(request.method);
  if (found == routes.end()) return encodeError(request.id, errors::methodNotFound(request.method));
  Reply reply = route(found->second, request, line);
  if (const auto* result = std::get_if<ResultJSON>(&reply)) return encodeSuccess(request.id, result->text());
  return encodeError(request.id, std::get<RPCError>(reply));
}

Reply Dispatcher::route(const Route& route, const JSONRPCRequest& request, std::string& line) {
  std::optional<json::JSONValue> params;
  // The line has been read whole without failure, so its params read too;
  // null params count as none. A long note takes the line's storage rather
  // than a copy of its own.
  if (route.params && request.params) {
    params = reader_.read(line, *request.params, *route.params, platform::kLargeMessageBytes);
    if (params && params->isNull()) params.reset();
  }
  // The params hold all that is read of a long line: its storage goes back
  // before the handler makes more.
  platform::releaseIfLarge(line);
  return route.handler(std::move(params));
}

}  // namespace jsonrpc
