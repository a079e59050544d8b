#include "jsonrpc/protocol.h"

#include "json/json_reader.h"
#include "json/json_writer.h"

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

namespace {

// The value of a member that must be a string, from its JSON text: the text
// between the quotes when it holds no escape, else as read.
std::optional<std::string> stringFrom(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.substr(1, text.size() - 2).find('\\') == std::string_view::npos)
    return std::string(text.substr(1, text.size() - 2));
  std::optional<json::JSONValue> value = json::JSONReader().read(text);
  std::string* string = value ? value->asString() : nullptr;
  if (!string) return std::nullopt;
  return std::move(*string);
}

}  // namespace

std::optional<JSONRPCRequest> readRequest(std::string_view line) {
  static constexpr std::string_view kKeys[] = {"jsonrpc", "id", "method", "params"};
  std::optional<std::string_view> texts[std::size(kKeys)];
  if (!json::JSONReader::memberTexts(line, kKeys, texts)) return std::nullopt;
  const auto& [jsonrpc, id, method, params] = texts;
  // A member that is null counts as absent; a value of another kind than
  // its own makes the request unreadable.
  const auto given = [](const std::optional<std::string_view>& text) { return text && *text != "null"; };
  JSONRPCRequest request;
  request.isNotification = !id;
  if (given(jsonrpc) && !(request.jsonrpc = stringFrom(*jsonrpc))) return std::nullopt;
  if (given(id)) {
    std::optional<json::JSONValue> value = json::JSONReader().read(*id);
    if (!value || !fromJSON(std::move(*value), request.id.emplace())) return std::nullopt;
  }
  if (!given(method)) return std::nullopt;
  std::optional<std::string> methodName = stringFrom(*method);
  if (!methodName) return std::nullopt;
  request.method = std::move(*methodName);
  request.params = params;
  return request;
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
