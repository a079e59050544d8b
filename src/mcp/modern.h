// What the modern era (revision 2026-07-28 and later) asks of the server on
// top of the tools: the check of the _meta every request carries, made once
// before its handler runs, and what every result carries. Nothing of a
// request is kept for the next one.
#pragma once

#include <optional>
#include <variant>

#include "json/json_value.h"
#include "jsonrpc/errors.h"
#include "mcp/records.h"
#include "mcp/session.h"

namespace mcp {

inline constexpr int64_t kUnsupportedProtocolVersion = -32022;

// The client a modern request names in its params' _meta, taken out of
// `params`; "unknown" / "unknown" when it names none. A request naming
// another revision is refused with -32022 and the revisions served; one
// without a _meta object, or whose _meta lacks a required member or has one
// of the wrong kind, with -32602 naming it.
std::variant<ClientIdentity, jsonrpc::RPCError> checkRequestMeta(std::optional<json::JSONValue>& params);

// What every modern result carries: the server's name and version, and
// "complete", the only way the server's requests end.
ModernResultFields modernResultFields(const ServerInfo& server);

// The caching hints of a result that never changes while the process runs
// and holds nothing of the user's: any client may keep it five minutes, and
// share it.
CacheHints unchangingResultCache();

}  // namespace mcp
