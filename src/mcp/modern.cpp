/*
 * Checks the _meta of a modern request and supplies the fields that modern results share.
 * checkRequestMeta returns either the client's identity or the error to answer with, and it moves
 * _meta out of `params`, so a handler that runs after it can still use the other members but not
 * that one.
 */
#include "mcp/modern.h"

#include "mcp/revisions.h"

namespace mcp {

namespace {

jsonrpc::RPCError unsupportedVersion(std::string requested) {
  return {kUnsupportedProtocolVersion, "Unsupported protocol version",
          resultJSON(UnsupportedVersionData{std::move(requested), supportedRevisions()})};
}

jsonrpc::RPCError invalidMember(std::string_view key) {
  return {jsonrpc::errors::kInvalidParams,
          "invalid params: _meta member " + std::string(key) + " is missing or malformed"};
}

}  // namespace

std::variant<ClientIdentity, jsonrpc::RPCError> checkRequestMeta(std::optional<json::JSONValue>& params) {
  json::JSONValue* meta = params ? params->get("_meta") : nullptr;
  if (!meta || !meta->asObject())
    return jsonrpc::RPCError{jsonrpc::errors::kInvalidParams, "invalid params: _meta missing or not an object"};
  RequestMeta read;
  std::string_view invalid = kProtocolVersionKey;
  // A failed read still leaves the revision in `read` if that member was readable, so a request
  // for "2025-06-18" without client capabilities is refused with -32022, not -32602.
  const bool complete = fromJSON(std::move(*meta), read, invalid);
  // The revision comes first: another one may not ask for the same members.
  if (read.protocolVersion && *read.protocolVersion != kModernRevision)
    return unsupportedVersion(std::move(*read.protocolVersion));
  if (!complete) return invalidMember(invalid);
  ClientIdentity client;
  if (read.clientInfo) client = {std::move(read.clientInfo->name), std::move(read.clientInfo->version)};
  return client;
}

ModernResultFields modernResultFields(const ServerInfo& server) { return {server, "complete"}; }

CacheHints unchangingResultCache() { return {5 * 60 * 1000, "public"}; }

}  // namespace mcp
