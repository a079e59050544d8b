// The JSON-RPC 2.0 records that cross stdin and stdout: the request id, the
// incoming request, and the two outgoing envelopes. Reading follows the
// server's rules: a member that is null counts as absent, unknown members are
// ignored, and any unreadable member makes the whole request unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json_value.h"
#include "jsonrpc/errors.h"

namespace jsonrpc {

// A request id as read: a string or an exact 64-bit integer (7.0 reads as 7).
// A null id is an absent std::optional<JSONRPCID>, and the answer to such a
// request carries "id":null.
using JSONRPCID = std::variant<std::string, int64_t>;

struct JSONRPCRequest {
  // Its "jsonrpc" is "2.0", the one version served.
  bool isVersion2 = false;
  std::optional<JSONRPCID> id;
  // No "id" member at all: a notification, which JSON-RPC never answers. A
  // request whose id is null is still a request.
  bool isNotification = false;
  // The params' JSON text, in the line the request was read from; read by
  // the shape of their handler.
  std::optional<std::string_view> params;

  std::string_view method() const { return unescapedMethod_ ? std::string_view(*unescapedMethod_) : methodText_; }

 private:
  friend class RequestReader;
  // The method's name: a view of the line, or the name unescaped when the
  // line writes it with escapes.
  std::string_view methodText_;
  std::optional<std::string> unescapedMethod_;
};

bool fromJSON(json::JSONValue&& value, JSONRPCID& id);

// Reads lines as requests, each into a `request` made afresh, checking all
// of it and building only the members above; false when it is no readable
// request. The request holds views of `line`. A flat envelope of ASCII is
// read in one quick pass; any other line has its ill-formed UTF-8 replaced
// first, each maximal ill-formed part by U+FFFD, and is read whole.
// The reader remembers the last line that the quick pass read with an
// integer id and no params. Hosts repeat one request (tools/list, ping) at
// every poll, each time with the next id: a line that is the one remembered
// with another integer in its id's place is read by comparing it with that
// one, without reading it as JSON, to the same request but for its id.
class RequestReader {
 public:
  bool read(std::string& line, JSONRPCRequest& request);

 private:
  // Reads `line` afresh; `quickIdText` is set to the id's text in `line`
  // when the quick pass read it and its id is an integer, else emptied.
  static bool readAfresh(std::string& line, JSONRPCRequest& request, std::string_view& quickIdText);
  bool readRepeat(const std::string& line, JSONRPCRequest& request) const;
  void remember(const std::string& line, const JSONRPCRequest& request, std::string_view idText);

  // Lines longer than this are not remembered: a poll is a short line.
  static constexpr size_t kRememberedLineBytes = 512;
  bool remembered_ = false;
  std::string beforeId_, afterId_;
  bool isVersion2_ = false;
  // Where the method's name is: from the line's start, or, when it comes
  // after the id, from the id's end.
  bool methodAfterId_ = false;
  size_t methodOffset_ = 0, methodSize_ = 0;
};

// The complete response lines, without their line feed. Members are in
// ascending key order: id, jsonrpc, result; error (code, data, message), id,
// jsonrpc. A success is written over `line`, whose storage is reused.
void encodeSuccess(std::string& line, const std::optional<JSONRPCID>& id, std::string_view resultJSON);
std::string encodeError(const std::optional<JSONRPCID>& id, const RPCError& error);

// The success answers to requests whose result never changes (the tool
// catalogue), encoded once: an answer writes only its id in front of the
// rest, which is neither encoded nor copied again.
class UnchangingSuccess {
 public:
  explicit UnchangingSuccess(std::string_view resultJSON);

  // The answer line to a request with `id`, without its line feed; valid
  // until the next call.
  std::string_view lineFor(const std::optional<JSONRPCID>& id);

 private:
  // `{"id":` and any integer id fit, and most string ones.
  static constexpr size_t kIdRoom = 32;
  std::string line_;        // kIdRoom bytes of room, then `,"jsonrpc":"2.0","result":` and the rest
  std::string start_;       // a string id or null, written here before it goes into the room
  std::string longIdLine_;  // the whole answer to an id too long for the room
};

}  // namespace jsonrpc
