#include "jsonrpc/protocol.h"

#include "json/json_writer.h"
#include "json/object_mapper.h"

namespace jsonrpc {

bool fromJSON(json::JSONValue&& value, JSONRPCID& id) {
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

bool fromJSON(json::JSONValue&& value, JSONRPCRequest& request) {
  request.isNotification = value.get("id") == nullptr;
  json::ObjectMapper members(std::move(value));
  // The id is taken as a plain value first and then read by the id's own
  // rules: a JSONRPCID is a std::variant, which the mapper cannot tell apart.
  std::optional<json::JSONValue> id;
  if (!members || !members.map("jsonrpc", request.jsonrpc) || !members.map("id", id) ||
      !members.map("method", request.method) || !members.map("params", request.params))
    return false;
  if (id && !fromJSON(std::move(*id), request.id.emplace())) return false;
  return true;
}

namespace {
// The id as JSON text; an absent id is written as null.
std::string idJSON(const std::optional<JSONRPCID>& id) {
  if (!id) return "null";
  if (const int64_t* number = std::get_if<int64_t>(&*id)) return std::to_string(*number);
  std::string text;
  json::appendJSONString(text, std::get<std::string>(*id));
  return text;
}
}  // namespace

std::string encodeSuccess(const std::optional<JSONRPCID>& id, std::string_view resultJSON) {
  // Every answer goes through here, most with a result of a kilobyte or more
  // (the catalogue): the envelope, whose keys need no escaping, is appended
  // straight into one string with room for it and the request loop's line
  // feed, rather than built member by member.
  const std::string idText = idJSON(id);
  constexpr std::string_view kOpen = R"({"id":)", kBeforeResult = R"(,"jsonrpc":"2.0","result":)";
  std::string line;
  line.reserve(kOpen.size() + idText.size() + kBeforeResult.size() + resultJSON.size() + 2);
  line.append(kOpen).append(idText).append(kBeforeResult).append(resultJSON).push_back('}');
  return line;
}

std::string encodeError(const std::optional<JSONRPCID>& id, const RPCError& error) {
  json::JSONWriter out;
  out.beginObject().key("error").beginObject();
  out.key("code").integer(error.code);
  if (!error.data.empty()) out.key("data").raw(error.data);
  out.key("message").string(error.message).endObject();
  out.key("id").raw(idJSON(id));
  out.key("jsonrpc").string("2.0").endObject();
  return out.take();
}

}  // namespace jsonrpc
