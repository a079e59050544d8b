#include "jsonrpc/errors.h"

namespace jsonrpc::errors {

namespace {
RPCError withDetail(int64_t code, std::string_view prefix, std::string_view detail) {
  std::string message(prefix);
  message += detail;
  return {code, std::move(message)};
}
}  // namespace

RPCError parseError() { return {kParseError, "parse error"}; }
RPCError wrongVersion() {
  return {kInvalidRequest, "invalid request: jsonrpc field missing or not \"2.0\""};
}
RPCError notInitialized() { return {kInvalidRequest, "invalid request: server not initialized"}; }
RPCError methodNotFound(std::string_view method) {
  return withDetail(kMethodNotFound, "method not found: ", method);
}
RPCError messageTooLong(size_t limit) {
  return withDetail(kInvalidRequest, "invalid request: message longer than ", std::to_string(limit) + " bytes");
}
RPCError notEnoughMemory() { return {kInvalidRequest, "invalid request: not enough memory for this message"}; }

RPCError toolsCallParamsInvalid() {
  return {kInputInvalid, "input_invalid: tools/call params missing or wrong shape"};
}
RPCError toolNotFound(std::string_view name) {
  return withDetail(kMethodNotFound, "tool not found: ", name);
}

RPCError disabled() {
  return {kDisabled, "disabled: MCP is disabled in Mirrow (Settings \u2192 MCP \u2192 Enable)"};
}
RPCError rateLimited() { return {kRateLimited, "rate_limited: 100 writes per minute exceeded"}; }
RPCError argumentsInvalid() {
  return {kInputInvalid, "input_invalid: arguments missing or wrong shape"};
}
RPCError contentInvalid() {
  return {kInputInvalid, "input_invalid: content empty or exceeds 100,000 graphemes"};
}
RPCError titleEmpty() { return {kInputInvalid, "input_invalid: title empty after sanitize"}; }
RPCError paused() {
  return {kPaused, "paused: MCP is paused in Mirrow (Settings \u2192 MCP \u2192 Resume)"};
}

RPCError containerUnavailable() {
  return {kEntitlementUnavailable, "entitlement_unavailable: containerURL nil"};
}
RPCError storeEncodeFailed() { return {kStoreWriteFailed, "store_write_failed: encode"}; }
RPCError storeOpenFailed(std::string_view systemError) {
  return withDetail(kStoreWriteFailed, "store_write_failed: open: ", systemError);
}
RPCError storeFstatFailed(std::string_view systemError) {
  return withDetail(kStoreWriteFailed, "store_write_failed: fstat: ", systemError);
}
RPCError storeNotRegularFile() {
  return {kStoreWriteFailed, "store_write_failed: not a regular file"};
}
RPCError storeReadFailed(std::string_view systemError) {
  return withDetail(kStoreWriteFailed, "store_write_failed: read: ", systemError);
}
RPCError storeWriteFailed(std::string_view systemError) {
  return withDetail(kStoreWriteFailed, "store_write_failed: write: ", systemError);
}
RPCError storeShortWrite() { return {kStoreWriteFailed, "store_write_failed: short write"}; }
RPCError storeFlushFailed(std::string_view systemError) {
  // The wire text keeps the name of the flush call clients already match on.
  return withDetail(kStoreWriteFailed, "store_write_failed: F_FULLFSYNC: ", systemError);
}

}  // namespace jsonrpc::errors
