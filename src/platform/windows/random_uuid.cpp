#include "platform/random_uuid.h"

#include <rpc.h>

#include <cstdio>

namespace platform {

std::string newRandomUuid() {
  // UuidCreate makes a version 4 UUID from the system's cryptographic
  // generator (never the MAC-based UuidCreateSequential).
  UUID id;
  ::UuidCreate(&id);
  char text[37];
  std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return std::string(text, 36);
}

}  // namespace platform
