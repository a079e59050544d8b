/*
 * Builds each error from a fixed code and text, leaving data empty; the two that name a method or
 * a limit go through withDetail.
 */
#include "jsonrpc/errors.h"

namespace jsonrpc::errors {

namespace {
RPCError withDetail(int64_t code, std::string_view prefix, std::string_view detail) {
  RPCError error{code, std::string(prefix)};
  error.message += detail;
  return error;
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
// A limit of 1024 ends the message in "1024 bytes". The temporary string outlives the call, which
// copies it.
RPCError messageTooLong(size_t limit) {
  return withDetail(kInvalidRequest, "invalid request: message longer than ", std::to_string(limit) + " bytes");
}
RPCError notEnoughMemory() { return {kInvalidRequest, "invalid request: not enough memory for this message"}; }

}  // namespace jsonrpc::errors
