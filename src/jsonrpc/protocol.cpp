#include "jsonrpc/protocol.h"

#include "jsonrpc/json_writer.h"
#include "jsonrpc/object_mapper.h"

namespace jsonrpc {

bool fromJSON(JSONValue&& value, JSONRPCID& id) {
  if (const int64_t* number = value.asInt()) {
    id = *number;
    return true;
  }
  if (std::string* text = value.asString()) {
    id = std::move(*text);
    return true;
  }
  return false;  // fractions, out-of-range integers, booleans, arrays, objects
}

bool fromJSON(JSONValue&& value, JSONRPCRequest& request) {
  ObjectMapper members(std::move(value));
  return members && members.map("jsonrpc", request.jsonrpc) && members.map("id", request.id) &&
         members.map("method", request.method) && members.map("params", request.params);
}

namespace {
void writeID(JSONWriter& out, const std::optional<JSONRPCID>& id) {
  if (!id)
    out.null();
  else if (const int64_t* number = std::get_if<int64_t>(&*id))
    out.integer(*number);
  else
    out.string(std::get<std::string>(*id));
}
}  // namespace

std::string encodeSuccess(const std::optional<JSONRPCID>& id, std::string_view resultJSON) {
  JSONWriter out;
  // The envelope and the request loop's line feed fit without moving the
  // result, which can be the whole tool catalogue.
  out.reserve(resultJSON.size() + 64);
  out.beginObject().key("id");
  writeID(out, id);
  out.key("jsonrpc").string("2.0").key("result").raw(resultJSON).endObject();
  return out.take();
}

std::string encodeError(const std::optional<JSONRPCID>& id, const RPCError& error) {
  JSONWriter out;
  out.beginObject().key("error").beginObject();
  out.key("code").integer(error.code).key("message").string(error.message).endObject();
  out.key("id");
  writeID(out, id);
  out.key("jsonrpc").string("2.0").endObject();
  return out.take();
}

}  // namespace jsonrpc
