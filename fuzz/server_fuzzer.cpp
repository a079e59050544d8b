// libFuzzer target for the server's line-in, line-out core. Each input is a
// whole session: its lines go to a fresh mcp::Server one by one, and every
// answer is checked against what a host relies on. A broken rule traps, so
// the fuzzer reports it like a crash.
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/utf8.h"
#include "mcp/server.h"

#define REQUIRE(condition)            \
  do {                                \
    if (!(condition)) __builtin_trap(); \
  } while (0)

namespace {

using json::JSONValue;

constexpr std::string_view kParseErrorLine = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

std::string sharedRoot;  // the run's private directory, holding mirrow/
std::string sharedDirectory;
std::string inboxPath;

// Tool calls write into a private directory, on tmpfs where there is one so
// the store's flush to disk stays cheap. Removed when the run ends.
void makeSharedDirectory() {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/mirrow-fuzz-XXXXXX";
  REQUIRE(::mkdtemp(pattern.data()) != nullptr);
  sharedRoot = pattern;
  sharedDirectory = sharedRoot + "/mirrow";
  REQUIRE(::mkdir(sharedDirectory.c_str(), 0700) == 0);
  inboxPath = sharedDirectory + "/inbox-pending.jsonl";
  std::atexit([] {
    ::nftw(
        sharedRoot.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 8,
        FTW_DEPTH | FTW_PHYS);
  });
}

// Outside strings only the structural characters and the literals' letters
// and digits; inside strings no raw control character and no bare solidus
// (the server writes it as \/). No line feed anywhere, so no whitespace.
bool isCompactAndEscaped(std::string_view json) {
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(json[i]);
    if (c < 0x20) return false;
    if (!inString) {
      if (c == ' ') return false;
      if (c == '"') inString = true;
      continue;
    }
    if (c == '/') return false;
    if (c == '"') inString = false;
    if (c == '\\') ++i;  // the escaped character is never the string's end
  }
  return !inString;
}

// Every object's keys strictly ascending (so none repeated), at every level.
bool keysAscend(const JSONValue& value) {
  if (const json::JSONArray* items = value.asArray()) {
    for (const JSONValue& item : *items)
      if (!keysAscend(item)) return false;
  }
  if (const json::JSONObject* members = value.asObject()) {
    for (size_t i = 0; i < members->size(); ++i) {
      if (i > 0 && !((*members)[i - 1].first < (*members)[i].first)) return false;
      if (!keysAscend((*members)[i].second)) return false;
    }
  }
  return true;
}

bool hasKeys(const JSONValue& object, std::initializer_list<std::string_view> keys) {
  const json::JSONObject* members = object.asObject();
  if (members == nullptr || members->size() != keys.size()) return false;
  size_t i = 0;
  for (std::string_view key : keys)
    if ((*members)[i++].first != key) return false;
  return true;
}

// What the fuzzer itself reads from a (repaired) request line, to hold the
// answer against.
struct RequestView {
  bool readable = false;  // a request the server must not call a parse error
  bool silent = false;    // a notification, or a message without an id: never answered
  bool initializes = false;
  bool passesGateUninitialized = false;  // no handshake needed
  bool modern = false;                   // served by the modern rules
  JSONValue id;  // null when absent
};

// A modern request names its revision or client in its params' _meta,
// and needs no handshake.
bool carriesModernMeta(const JSONValue& message) {
  const JSONValue* params = message.get("params");
  const JSONValue* meta = params ? params->get("_meta") : nullptr;
  if (meta == nullptr) return false;
  for (std::string_view key : {"io.modelcontextprotocol/protocolVersion", "io.modelcontextprotocol/clientInfo",
                               "io.modelcontextprotocol/clientCapabilities"}) {
    const JSONValue* member = meta->get(key);
    if (member != nullptr && !member->isNull()) return true;
  }
  return false;
}

RequestView view(json::JSONReader& reader, const std::string& line) {
  RequestView request;
  std::optional<JSONValue> message = reader.read(line);
  if (!message || !message->asObject()) return request;
  const JSONValue* method = message->get("method");
  const JSONValue* version = message->get("jsonrpc");
  const JSONValue* id = message->get("id");
  if (method == nullptr || !method->asString()) return request;
  if (version != nullptr && !version->isNull() && !version->asString()) return request;
  if (id != nullptr && !id->isNull() && !id->asInt() && !id->asString()) return request;
  request.readable = true;
  request.id = id ? *id : JSONValue();
  const bool version2 = version != nullptr && version->asString() && *version->asString() == "2.0";
  const std::string& name = *method->asString();
  request.silent = version2 && (id == nullptr || name.starts_with("notifications/"));
  request.initializes = version2 && name == "initialize";
  request.modern = carriesModernMeta(*message);
  request.passesGateUninitialized =
      name == "initialize" || name == "ping" || name == "server/discover" || request.modern;
  return request;
}

void checkAnswer(json::JSONReader& reader, const std::string& answer, const RequestView& request,
                 bool wasInitialized) {
  REQUIRE(!answer.empty() && answer.back() != '\n');
  REQUIRE(json::isValidUTF8(answer));
  REQUIRE(isCompactAndEscaped(answer));
  std::optional<JSONValue> envelope = reader.read(answer);
  REQUIRE(envelope && keysAscend(*envelope));
  const JSONValue* version = envelope->get("jsonrpc");
  REQUIRE(version && version->asString() && *version->asString() == "2.0");
  const JSONValue* id = envelope->get("id");
  REQUIRE(id && (id->isNull() || id->asInt() || id->asString()));

  if (hasKeys(*envelope, {"error", "id", "jsonrpc"})) {
    const JSONValue& error = *envelope->get("error");
    REQUIRE(error.get("code") && error.get("code")->asInt());
    int64_t code = *error.get("code")->asInt();
    // Only a refused revision says more: the revisions served.
    REQUIRE(hasKeys(error, {"code", "message"}) || (code == -32022 && hasKeys(error, {"code", "data", "message"})));
    REQUIRE(error.get("message")->asString());
    REQUIRE(code == -32700 || code == -32600 || code == -32601 || code == -32602 || code == -32022 ||
            (code >= -32006 && code <= -32001));
    REQUIRE(!error.get("message")->asString()->empty());
    // The modern era retires the codes of the server's own range: a request of
    // that revision hears a refusal of the tool as a failed call instead.
    REQUIRE(!(request.modern && code >= -32019 && code <= -32000));
    // A parse error exactly when the line is not a readable request.
    REQUIRE((code == -32700) == !request.readable);
    if (code == -32700) REQUIRE(answer == kParseErrorLine);
  } else {
    REQUIRE(hasKeys(*envelope, {"id", "jsonrpc", "result"}));
    REQUIRE(envelope->get("result")->asObject());
    REQUIRE(request.readable);
    // Before the handshake, nothing but the handshake succeeds.
    REQUIRE(wasInitialized || request.passesGateUninitialized);
  }
  if (request.readable) REQUIRE(*id == request.id);
}

// Half of the sessions start with the inbox as a writer that died mid-row
// leaves it: a whole row, then a torn one cut inside a UTF-8 sequence.
constexpr std::string_view kWholeRow =
    R"({"client_name":"c","client_version":"1","content":"kept","row_id":"0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21","status":"ok","tool":"appendToInbox","ts":"2025-06-15T15:06:40Z"})" "\n";
constexpr std::string_view kTornRow = R"({"client_name":"c","client_version":"1","content":"caf)" "\xC3";

void seedInbox(bool withTornRow) {
  ::unlink(inboxPath.c_str());  // keep the inbox from growing across inputs
  if (!withTornRow) return;
  std::ofstream(inboxPath, std::ios::binary) << kWholeRow << kTornRow;
}

// Every row a session stored is one whole compact object of strings with
// ascending keys, ended by LF: no torn or malformed row for the notes app.
// A torn row found at the start is either still there untouched (nothing
// was appended) or cut, with the whole row before it kept byte for byte.
void checkInbox(json::JSONReader& reader, bool seededTornRow) {
  std::ifstream file(inboxPath, std::ios::binary);
  if (!file) return;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (seededTornRow) {
    if (text.size() == kWholeRow.size() + kTornRow.size() && text.ends_with(kTornRow)) return;
    REQUIRE(text.starts_with(kWholeRow));
  }
  REQUIRE(text.empty() || text.back() == '\n');
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view row = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    REQUIRE(json::isValidUTF8(row) && isCompactAndEscaped(row));
    std::optional<JSONValue> value = reader.read(row);
    REQUIRE(value && value->asObject() && keysAscend(*value));
    for (const auto& member : *value->asObject()) REQUIRE(member.second.asString());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeSharedDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool seededTornRow = size > 0 && (data[size - 1] & 1);
  seedInbox(seededTornRow);
  static json::JSONReader reader;
  // A fixed clock keeps every input's outcome reproducible, the rate
  // limit included.
  mcp::Server server({
      .log = [](std::string_view) {},
      .serverVersion = "0.0.0-fuzz",
      .sharedContainer = [] { return std::optional<std::string>(sharedDirectory); },
      .now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)); },
  });
  bool initialized = false;

  // Lines end at LF; a last line without LF still counts, an empty rest does not.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t lf = input.find('\n');
    std::string_view segment = input.substr(0, lf);
    input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);

    std::string line(segment);
    const std::optional<std::string> answer(server.answer(line));
    // Blank means nothing, or one CR, before the LF.
    if (segment.empty() || segment == "\r") {
      REQUIRE(!answer);
      continue;
    }
    // The server left `line` as it read it: CR dropped, UTF-8 repaired.
    REQUIRE(json::isValidUTF8(line));
    RequestView request = view(reader, line);
    REQUIRE(answer.has_value() == !request.silent);
    if (answer) checkAnswer(reader, *answer, request, initialized);
    if (request.initializes) initialized = true;
  }
  checkInbox(reader, seededTornRow);
  return 0;
}
