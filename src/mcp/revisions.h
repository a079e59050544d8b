// The MCP revisions the server speaks. The legacy ones (2025-11-25 and
// earlier) are agreed once for the process through initialize; the modern one
// is named by every request in its params' _meta and served without a session.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcp {

inline constexpr std::string_view kModernRevision = "2026-07-28";
// What initialize agrees on when the client asks for a revision the server
// does not know: the one it has always spoken.
inline constexpr std::string_view kDefaultRevision = "2024-11-05";

// The revision an initialize that asks for `requested` agrees on: that one
// when the server knows it (2024-11-05, 2025-06-18, 2025-11-25), else
// 2024-11-05. 2025-03-26 is not agreed: it asks for JSON-RPC batches, which
// the server does not read.
std::string_view agreedRevision(const std::optional<std::string>& requested);

// Every revision served: the modern one first, then the legacy ones, newest
// first. What server/discover lists, and what a request naming another
// revision is told.
const std::vector<std::string>& supportedRevisions();

// Whether a tool descriptor carries a top-level title in `revision`, as it
// does since 2025-06-18.
bool describesToolTitles(std::string_view revision);

}  // namespace mcp
