// The JSON-RPC error value and the standard errors the request loop answers
// itself, each with its exact message; clients match on them. The server's
// own codes belong to the tool (inbox/tool_errors.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jsonrpc {

struct RPCError {
  int64_t code;
  std::string message;
  // The JSON text of the error's data member; empty when it has none.
  std::string data = {};
  friend bool operator==(const RPCError&, const RPCError&) = default;
};

namespace errors {

inline constexpr int64_t kParseError = -32700;
inline constexpr int64_t kInvalidRequest = -32600;
inline constexpr int64_t kMethodNotFound = -32601;
inline constexpr int64_t kInvalidParams = -32602;

// Answered by the request loop.
RPCError parseError();
RPCError wrongVersion();
RPCError notInitialized();
RPCError methodNotFound(std::string_view method);
// A line longer than `limit` bytes, refused unread.
RPCError messageTooLong(size_t limit);
// Memory ran out while one line was handled.
RPCError notEnoughMemory();

}  // namespace errors
}  // namespace jsonrpc
