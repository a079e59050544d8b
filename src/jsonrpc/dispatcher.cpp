#include "jsonrpc/dispatcher.h"

#include <algorithm>
#include <new>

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

Dispatcher::Dispatcher(MethodNumber methodNumber, size_t methodCount, std::function<bool()> isInitialized,
                       platform::Log log)
    : methodNumber_(methodNumber),
      isInitialized_(std::move(isInitialized)),
      log_(std::move(log)),
      routes_(methodCount),
      modernRoutes_(methodCount) {}

void Dispatcher::handle(size_t method, const json::JSONShape* params, Handler handler, bool allowedBeforeInitialize) {
  routes_.at(method) = Route{params, std::move(handler), allowedBeforeInitialize};
}

void Dispatcher::serveModernRequests(const json::JSONShape* params) { modernParams_ = params; }

void Dispatcher::handleModern(size_t method, const json::JSONShape* params, Handler handler) {
  modernRoutes_.at(method) = Route{params, std::move(handler)};
}

void Dispatcher::ignoreNotifications(std::string prefix) { notificationPrefix_ = std::move(prefix); }

std::optional<std::string_view> Dispatcher::answer(std::string& line) {
  Sender sender;
  std::optional<std::string_view> reply;
  try {
    reply = answerReadable(line, sender);
  } catch (const std::bad_alloc&) {
    // Whatever the line had built is freed by now.
    std::string().swap(line);
    log_(sender.expectsAnswer ? "not enough memory for a message; answered with an error"
                              : "not enough memory for a notification; left unanswered");
    reply = error(sender.id(), errors::notEnoughMemory());
  }
  platform::releaseIfLarge(line);
  // JSON-RPC: the sender of a notification must never hear back, whatever
  // became of it; clients drop the connection over an answer they cannot
  // match to a request of theirs.
  if (!sender.expectsAnswer) return std::nullopt;
  return reply;
}

std::optional<std::string_view> Dispatcher::answerReadable(std::string& line, Sender& sender) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;

  JSONRPCRequest& request = sender.request;
  if (!requestReader_.read(line, request)) return error(std::nullopt, errors::parseError());
  sender.read = true;
  if (!request.isVersion2) return error(request.id, errors::wrongVersion());
  // From here on the message is a valid JSON-RPC request or notification.
  sender.expectsAnswer = !request.isNotification;
  if (!notificationPrefix_.empty() && request.method().starts_with(notificationPrefix_)) return std::nullopt;
  const bool modern = carriesOwnContext(request.params, modernParams_, reader_);
  const size_t method = methodNumber_(request.method());
  const Route* found = method < routes_.size() ? &(modern ? modernRoutes_ : routes_)[method] : nullptr;
  if (!modern && !isInitialized_() && !(found && found->allowedBeforeInitialize))
    return error(request.id, errors::notInitialized());
  if (!found || !found->handler) return error(request.id, errors::methodNotFound(request.method()));
  Reply reply = route(*found, request, line);
  const auto* result = std::get_if<ResultJSON>(&reply);
  if (!result) return error(request.id, std::get<RPCError>(reply));
  if (UnchangingSuccess* const* unchanging = std::get_if<UnchangingSuccess*>(&result->json))
    return (*unchanging)->lineFor(request.id);
  const std::string* made = std::get_if<std::string>(&result->json);
  encodeSuccess(answer_, request.id, made ? std::string_view(*made) : std::get<std::string_view>(result->json));
  return answer_;
}

std::string_view Dispatcher::error(const std::optional<JSONRPCID>& id, const RPCError& error) {
  answer_ = encodeError(id, error);
  return answer_;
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
