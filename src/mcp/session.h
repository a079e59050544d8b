// Session: what the handshake leaves behind for the rest of the process: the
// initialized flag that opens the request gate, and the client's identity,
// which every inbox row is stamped with.
#pragma once

#include <string>

namespace mcp {

struct ClientIdentity {
  std::string clientName = "unknown";
  std::string clientVersion = "unknown";
};

struct Session {
  bool initialized = false;
  ClientIdentity client;
};

}  // namespace mcp
