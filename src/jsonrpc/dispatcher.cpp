#include "jsonrpc/dispatcher.h"

#include "json/utf8.h"

namespace jsonrpc {

Dispatcher::Dispatcher(std::function<bool()> isInitialized)
    : isInitialized_(std::move(isInitialized)) {}

void Dispatcher::handle(std::string method, Handler handler, bool allowedBeforeInitialize) {
  if (allowedBeforeInitialize) allowedBeforeInitialize_.insert(method);
  handlers_[std::move(method)] = std::move(handler);
}

void Dispatcher::ignore(std::string method) {
  allowedBeforeInitialize_.insert(method);
  ignored_.insert(std::move(method));
}

std::optional<std::string> Dispatcher::answer(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  json::repairUTF8(line);
  if (line.empty()) return std::nullopt;

  JSONRPCRequest request;
  std::optional<json::JSONValue> message = reader_.read(line);
  if (!message || !fromJSON(std::move(*message), request)) return encodeError(std::nullopt, errors::parseError());
  if (request.jsonrpc != "2.0") return encodeError(request.id, errors::wrongVersion());
  if (!isInitialized_() && !allowedBeforeInitialize_.contains(request.method))
    return encodeError(request.id, errors::notInitialized());
  if (ignored_.contains(request.method)) return std::nullopt;

  Reply reply = route(request);
  if (const auto* result = std::get_if<ResultJSON>(&reply)) return encodeSuccess(request.id, result->text());
  return encodeError(request.id, std::get<RPCError>(reply));
}

Reply Dispatcher::route(JSONRPCRequest& request) {
  auto handler = handlers_.find(request.method);
  if (handler == handlers_.end()) return errors::methodNotFound(request.method);
  return handler->second(std::move(request.params));
}

}  // namespace jsonrpc
