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

RPCError containerUnavailable() {
  return {-32001, "entitlement_unavailable: containerURL nil"};
}
RPCError storeEncodeFailed() { return {-32005, "store_write_failed: encode"}; }
RPCError storeOpenFailed(std::string_view systemError) {
  return withDetail(-32005, "store_write_failed: open: ", systemError);
}
RPCError storeFstatFailed(std::string_view systemError) {
  return withDetail(-32005, "store_write_failed: fstat: ", systemError);
}
RPCError storeNotRegularFile() {
  return {-32005, "store_write_failed: not a regular file"};
}
RPCError storeReadFailed(std::string_view systemError) {
  return withDetail(-32005, "store_write_failed: read: ", systemError);
}
RPCError storeWriteFailed(std::string_view systemError) {
  return withDetail(-32005, "store_write_failed: write: ", systemError);
}
RPCError storeShortWrite() { return {-32005, "store_write_failed: short write"}; }
RPCError storeFlushFailed(std::string_view systemError) {
  // The wire text keeps the name of the flush call clients already match on.
  return withDetail(-32005, "store_write_failed: F_FULLFSYNC: ", systemError);
}

}  // namespace jsonrpc::errors
