// Session: what the handshake leaves behind for the rest of the process: the
// initialized flag that opens the request gate, the revision agreed on, and
// the client's identity, which every inbox row is stamped with.
#pragma once

#include <string>
#include <string_view>

#include "mcp/revisions.h"

namespace mcp {

struct ClientIdentity {
  std::string clientName = "unknown";
  std::string clientVersion = "unknown";
};

struct Session {
  bool initialized = false;
  // The legacy revision the latest initialize agreed on.
  std::string_view revision = kDefaultRevision;
  ClientIdentity client;
};

}  // namespace mcp
