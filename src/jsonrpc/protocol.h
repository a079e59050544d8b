// The JSON-RPC 2.0 records that cross stdin and stdout: the request id, the
// incoming request, and the two outgoing envelopes. Reading follows the
// server's rules: a member that is null counts as absent, unknown members are
// ignored, and any unreadable member makes the whole request unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json_value.h"
#include "jsonrpc/errors.h"

namespace jsonrpc {

// A request id as read: a string or an exact 64-bit integer (7.0 reads as 7).
// A null id is an absent std::optional<JSONRPCID>, and the answer to such a
// request carries "id":null.
using JSONRPCID = std::variant<std::string, int64_t>;

struct JSONRPCRequest {
  std::optional<std::string> jsonrpc;
  std::optional<JSONRPCID> id;
  // No "id" member at all: a notification, which JSON-RPC never answers. A
  // request whose id is null is still a request.
  bool isNotification = false;
  std::string method;
  // The params' JSON text, in the line the request was read from; read by
  // the shape of their handler.
  std::optional<std::string_view> params;
};

bool fromJSON(json::JSONValue&& value, JSONRPCID& id);

// Reads one line as a request in one pass that checks all of it and builds
// only the members above; nothing when it is no readable request.
std::optional<JSONRPCRequest> readRequest(std::string_view line);

// The complete response lines, without their line feed. Members are in
// ascending key order: id, jsonrpc, result; error (code, data, message), id,
// jsonrpc.
std::string encodeSuccess(const std::optional<JSONRPCID>& id, std::string_view resultJSON);
std::string encodeError(const std::optional<JSONRPCID>& id, const RPCError& error);

}  // namespace jsonrpc
