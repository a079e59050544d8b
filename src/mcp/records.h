// The MCP records inside the JSON-RPC envelopes: the params the server reads
// (initialize, tools/call, the _meta of a modern request) and the results
// it writes (initialize, server/discover, tools/list, tools/call). The
// tool's own arguments belong to the tool. Written records write every
// member, in ascending key order, except an optional one a revision leaves out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace mcp {

// The members of a modern request's _meta, and of its results' _meta.
inline constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kClientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view kServerInfoKey = "io.modelcontextprotocol/serverInfo";

// Read from the client.

struct ClientInfo {
  std::string name;
  std::string version;
};

// Each member is read on its own: one of the wrong shape counts as absent.
struct InitializeParams {
  std::optional<ClientInfo> clientInfo;
  std::optional<std::string> protocolVersion;
};

struct ToolsCallParams {
  std::string name;
  std::optional<json::JSONValue> arguments;
};

// The _meta of a modern request. The client's capabilities are required
// to be an object, but nothing in them is read.
struct RequestMeta {
  std::optional<std::string> protocolVersion;
  std::optional<ClientInfo> clientInfo;
};

// What of the params the handlers read: nothing else of them is built.
extern const json::JSONShape kInitializeParamsShape;
extern const json::JSONShape kToolsCallParamsShape;
// The params of a modern request, as far as every one of them is read:
// its _meta. The same with the members of a tools/call.
extern const json::JSONShape kModernParamsShape;
extern const json::JSONShape kModernToolsCallParamsShape;

bool fromJSON(json::JSONValue&& value, ClientInfo& out);
bool fromJSON(json::JSONValue&& value, InitializeParams& out);
bool fromJSON(json::JSONValue&& value, ToolsCallParams& out);
// Reads the revision, the client's capabilities and the client's identity,
// in this order, and stops at the first that is missing (the identity may
// be) or of the wrong kind: `invalidMember` then names it. The revision is
// kept when something after it fails.
bool fromJSON(json::JSONValue&& value, RequestMeta& out, std::string_view& invalidMember);

// Written to the client.

struct ServerInfo {
  std::string name;
  std::string version;
};

struct Capabilities {
  std::map<std::string, bool> tools;
};

// What every modern result adds to its record: who answered, written as
// _meta["io.modelcontextprotocol/serverInfo"], and how the request ended.
struct ModernResultFields {
  ServerInfo serverInfo;
  std::string resultType;
};

// How long a modern client may keep a result, and who may share it.
struct CacheHints {
  int64_t ttlMs;
  std::string cacheScope;
};

struct InitializeResult {
  std::string protocolVersion;
  Capabilities capabilities;
  ServerInfo serverInfo;
};

struct SchemaProperty {
  std::string type;
  std::string description;
};

struct InputSchema {
  std::string type;
  bool additionalProperties;
  std::map<std::string, SchemaProperty> properties;
  std::vector<std::string> required;
};

struct ToolAnnotations {
  std::string title;
  bool readOnlyHint;
  bool destructiveHint;
  bool idempotentHint;
  bool openWorldHint;
};

struct ToolDescriptor {
  std::string name;
  std::optional<std::string> title;  // 2025-06-18 and later
  std::string description;
  InputSchema inputSchema;
  ToolAnnotations annotations;
};

struct ToolsListResult {
  std::vector<ToolDescriptor> tools;
  std::optional<ModernResultFields> modern = std::nullopt;  // both: modern only
  std::optional<CacheHints> cache = std::nullopt;
};

struct TextContent {
  std::string type;
  std::string text;
};

struct ToolsCallResult {
  std::vector<TextContent> content;
  // A refusal the model reads: modern only, written when true.
  bool isError = false;
  std::optional<ModernResultFields> modern = std::nullopt;  // modern only
};

struct DiscoverResult {
  ModernResultFields modern;
  CacheHints cache;
  std::vector<std::string> supportedVersions;
  Capabilities capabilities;
};

// The data of the error that refuses a modern request naming a revision the
// server does not serve.
struct UnsupportedVersionData {
  std::string requested;
  std::vector<std::string> supported;
};

void toJSON(json::JSONWriter& out, const InitializeResult& result);
void toJSON(json::JSONWriter& out, const DiscoverResult& result);
void toJSON(json::JSONWriter& out, const UnsupportedVersionData& data);
void toJSON(json::JSONWriter& out, const ToolsListResult& result);
void toJSON(json::JSONWriter& out, const ToolsCallResult& result);

// The JSON text of a result record.
template <class Result>
std::string resultJSON(const Result& result) {
  json::JSONWriter out;
  toJSON(out, result);
  return out.take();
}

}  // namespace mcp
