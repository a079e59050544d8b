/*
 * Converts between JSON values and the MCP records. On the way in, a shape names the members that
 * get built and a fromJSON overload moves them into a struct, so a member that fromJSON maps has
 * to stand in the shape too. On the way out, each toJSON overload writes a key and hands the
 * writer to the overload for the nested record. Keys are written in the order of the statements,
 * which is what keeps them ascending: a new member belongs where its key sorts.
 */
#include "mcp/records.h"

#include "inbox/append_to_inbox.h"
#include "json/object_mapper.h"

namespace mcp {

using json::JSONValue;
using json::JSONWriter;
using json::ObjectMapper;

namespace {
const json::JSONShape kClientInfoShape{{"name"}, {"version"}};
}  // namespace

const json::JSONShape kInitializeParamsShape{{"clientInfo", &kClientInfoShape}, {"protocolVersion"}};
const json::JSONShape kToolsCallParamsShape{{"name"}, {"arguments", &inbox::kAppendToInboxArgsShape}};

namespace {
const json::JSONShape kRequestMetaShape{
    {kProtocolVersionKey}, {kClientCapabilitiesKey}, {kClientInfoKey, &kClientInfoShape}};
}  // namespace

const json::JSONShape kModernParamsShape{{"_meta", &kRequestMetaShape}};
// Joins the members of kToolsCallParamsShape to _meta, because one params value serves both
// checkRequestMeta and the tools/call handler after it. A member added to one of the two
// tools/call shapes is needed in the other as well.
const json::JSONShape kModernToolsCallParamsShape{
    {"name"}, {"arguments", &inbox::kAppendToInboxArgsShape}, {"_meta", &kRequestMetaShape}};

// Both members are plain strings and therefore required: a clientInfo with a name but no version
// is not read. On false, `out` may already hold the name.
bool fromJSON(JSONValue&& value, ClientInfo& out) {
  ObjectMapper members(std::move(value));
  return members && members.map("name", out.name) && members.map("version", out.version);
}

// False only when the value is no object; {} reads well and leaves both members empty.
bool fromJSON(JSONValue&& value, InitializeParams& out) {
  ObjectMapper members(std::move(value));
  if (!members) return false;
  // The handshake never fails: a malformed identity must not cost the
  // client its revision, nor the other way round.
  if (!members.map("clientInfo", out.clientInfo)) out.clientInfo.reset();
  // The reset makes a failed member look the same as an absent one, whatever the mapping left in
  // the optional.
  if (!members.map("protocolVersion", out.protocolVersion)) out.protocolVersion.reset();
  return true;
}

bool fromJSON(JSONValue&& value, ToolsCallParams& out) {
  ObjectMapper members(std::move(value));
  return members && members.map("name", out.name) && members.map("arguments", out.arguments);
}

bool fromJSON(JSONValue&& value, RequestMeta& out, std::string_view& invalidMember) {
  const auto invalid = [&invalidMember](std::string_view key) {
    invalidMember = key;
    return false;
  };
  ObjectMapper members(std::move(value));
  // Passing the string inside the optional, not the optional itself, makes the member required.
  // The reset then takes the empty string away again, or checkRequestMeta would take it for a
  // revision the server doesn't serve and answer with the wrong error.
  if (!members || !members.map(kProtocolVersionKey, out.protocolVersion.emplace())) {
    out.protocolVersion.reset();
    return invalid(kProtocolVersionKey);
  }
  // Read only to check its kind, then dropped: {} passes, a string or an array does not.
  JSONValue capabilities;
  if (!members.map(kClientCapabilitiesKey, capabilities) || !capabilities.asObject())
    return invalid(kClientCapabilitiesKey);
  // Here the optional itself is mapped, so an absent identity passes, while one that is present
  // without its version fails the whole read.
  if (!members.map(kClientInfoKey, out.clientInfo)) return invalid(kClientInfoKey);
  return true;
}

namespace {

// The "tools" key is written even when the map is empty, as with the default Capabilities the
// handlers pass: {"tools":{}}.
void toJSON(JSONWriter& out, const Capabilities& capabilities) {
  out.beginObject().key("tools").beginObject();
  for (const auto& [name, enabled] : capabilities.tools) out.key(name).boolean(enabled);
  out.endObject().endObject();
}

void toJSON(JSONWriter& out, const ServerInfo& info) {
  out.beginObject().key("name").string(info.name).key("version").string(info.version).endObject();
}

void toJSON(JSONWriter& out, const SchemaProperty& property) {
  out.beginObject();
  out.key("description").string(property.description).key("type").string(property.type);
  out.endObject();
}

void toJSON(JSONWriter& out, const InputSchema& schema) {
  out.beginObject().key("additionalProperties").boolean(schema.additionalProperties);
  out.key("properties").beginObject();
  // The map yields its names in ascending order, whatever order they were added in; `required`
  // below keeps the order of its vector.
  for (const auto& [name, property] : schema.properties) toJSON(out.key(name), property);
  out.endObject();
  out.key("required").beginArray();
  for (const std::string& name : schema.required) out.string(name);
  out.endArray();
  out.key("type").string(schema.type).endObject();
}

void toJSON(JSONWriter& out, const ToolAnnotations& hints) {
  out.beginObject();
  out.key("destructiveHint").boolean(hints.destructiveHint);
  out.key("idempotentHint").boolean(hints.idempotentHint);
  out.key("openWorldHint").boolean(hints.openWorldHint);
  out.key("readOnlyHint").boolean(hints.readOnlyHint);
  out.key("title").string(hints.title);
  out.endObject();
}

void toJSON(JSONWriter& out, const ToolDescriptor& tool) {
  out.beginObject();
  toJSON(out.key("annotations"), tool.annotations);
  out.key("description").string(tool.description);
  toJSON(out.key("inputSchema"), tool.inputSchema);
  out.key("name").string(tool.name);
  if (tool.title) out.key("title").string(*tool.title);
  out.endObject();
}

void toJSON(JSONWriter& out, const TextContent& item) {
  out.beginObject().key("text").string(item.text).key("type").string(item.type).endObject();
}

// "_meta" sorts before the other members of every result.
void writeResultMeta(JSONWriter& out, const ModernResultFields& modern) {
  out.key("_meta").beginObject();
  toJSON(out.key(kServerInfoKey), modern.serverInfo);
  out.endObject();
}

void writeStrings(JSONWriter& out, const std::vector<std::string>& texts) {
  out.beginArray();
  for (const std::string& text : texts) out.string(text);
  out.endArray();
}

}  // namespace

void toJSON(JSONWriter& out, const InitializeResult& result) {
  out.beginObject();
  toJSON(out.key("capabilities"), result.capabilities);
  out.key("protocolVersion").string(result.protocolVersion);
  toJSON(out.key("serverInfo"), result.serverInfo);
  out.endObject();
}

void toJSON(JSONWriter& out, const DiscoverResult& result) {
  out.beginObject();
  writeResultMeta(out, result.modern);
  out.key("cacheScope").string(result.cache.cacheScope);
  toJSON(out.key("capabilities"), result.capabilities);
  out.key("resultType").string(result.modern.resultType);
  writeStrings(out.key("supportedVersions"), result.supportedVersions);
  out.key("ttlMs").integer(result.cache.ttlMs);
  out.endObject();
}

// The optional fields are tested one at a time because sorting scatters them among the others:
// with both set the keys are _meta, cacheScope, resultType, tools, ttlMs, and with neither only
// tools.
void toJSON(JSONWriter& out, const ToolsListResult& result) {
  out.beginObject();
  if (result.modern) writeResultMeta(out, *result.modern);
  if (result.cache) out.key("cacheScope").string(result.cache->cacheScope);
  if (result.modern) out.key("resultType").string(result.modern->resultType);
  out.key("tools").beginArray();
  for (const ToolDescriptor& tool : result.tools) toJSON(out, tool);
  out.endArray();
  if (result.cache) out.key("ttlMs").integer(result.cache->ttlMs);
  out.endObject();
}

// A legacy success comes out as content alone; a modern refusal has _meta, content, isError,
// resultType.
void toJSON(JSONWriter& out, const ToolsCallResult& result) {
  out.beginObject();
  if (result.modern) writeResultMeta(out, *result.modern);
  out.key("content").beginArray();
  for (const TextContent& item : result.content) toJSON(out, item);
  out.endArray();
  if (result.isError) out.key("isError").boolean(true);
  if (result.modern) out.key("resultType").string(result.modern->resultType);
  out.endObject();
}

// A request naming 2025-03-26 gets that text back as "requested", beside the "supported" list in
// the order supplied, which starts with 2026-07-28.
void toJSON(JSONWriter& out, const UnsupportedVersionData& data) {
  out.beginObject().key("requested").string(data.requested);
  writeStrings(out.key("supported"), data.supported);
  out.endObject();
}

}  // namespace mcp
