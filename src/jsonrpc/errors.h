// Every error the server answers with: the JSON-RPC standard codes and the
// server's own -32001 to -32006, each with its exact message. Messages of the
// server's own codes start with a lower-case class word and a colon; clients
// match on them, so the texts here are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jsonrpc {

struct RPCError {
  int64_t code;
  std::string message;
  friend bool operator==(const RPCError&, const RPCError&) = default;
};

namespace errors {

inline constexpr int64_t kParseError = -32700;
inline constexpr int64_t kInvalidRequest = -32600;
inline constexpr int64_t kMethodNotFound = -32601;
inline constexpr int64_t kEntitlementUnavailable = -32001;
inline constexpr int64_t kRateLimited = -32002;
inline constexpr int64_t kPaused = -32003;
inline constexpr int64_t kInputInvalid = -32004;
inline constexpr int64_t kStoreWriteFailed = -32005;
inline constexpr int64_t kDisabled = -32006;

// Answered by the request loop.
RPCError parseError();
RPCError wrongVersion();
RPCError notInitialized();
RPCError methodNotFound(std::string_view method);
// A line longer than `limit` bytes, refused unread.
RPCError messageTooLong(size_t limit);
// Memory ran out while one line was handled.
RPCError notEnoughMemory();

// Answered by tool-call routing.
RPCError toolsCallParamsInvalid();
RPCError toolNotFound(std::string_view name);

// Answered by the append_to_inbox tool.
RPCError disabled();
RPCError rateLimited();
RPCError argumentsInvalid();
RPCError contentInvalid();
RPCError titleEmpty();
RPCError paused();

// Reported by the inbox store and passed on by the tool. `systemError` is the
// platform's text for the failing call's errno.
RPCError containerUnavailable();
RPCError storeEncodeFailed();
RPCError storeOpenFailed(std::string_view systemError);
RPCError storeFstatFailed(std::string_view systemError);
RPCError storeNotRegularFile();
RPCError storeReadFailed(std::string_view systemError);
RPCError storeWriteFailed(std::string_view systemError);
RPCError storeShortWrite();
RPCError storeFlushFailed(std::string_view systemError);

}  // namespace errors
}  // namespace jsonrpc
