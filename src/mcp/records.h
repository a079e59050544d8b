// The MCP records inside the JSON-RPC envelopes: the params the server reads
// (initialize, tools/call) and the results it writes (initialize, tools/list,
// tools/call). The tool's own arguments belong to the tool. Written records write every
// member, in ascending key order, except an optional one a revision leaves out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace mcp {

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

// What of the params the handlers read: nothing else of them is built.
extern const json::JSONShape kInitializeParamsShape;
extern const json::JSONShape kToolsCallParamsShape;

bool fromJSON(json::JSONValue&& value, ClientInfo& out);
bool fromJSON(json::JSONValue&& value, InitializeParams& out);
bool fromJSON(json::JSONValue&& value, ToolsCallParams& out);

// Written to the client.

struct ServerInfo {
  std::string name;
  std::string version;
};

struct Capabilities {
  std::map<std::string, bool> tools;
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
};

struct TextContent {
  std::string type;
  std::string text;
};

struct ToolsCallResult {
  std::vector<TextContent> content;
};

void toJSON(json::JSONWriter& out, const InitializeResult& result);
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
