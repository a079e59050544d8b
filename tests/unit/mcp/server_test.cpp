// The protocol surface, line in and line out, without a process.
#include "mcp/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace mcp {
namespace {

using ::testing::ElementsAre;

// Answers are compared byte for byte, so the order of members matters. The id is null even when
// the refused line held a readable one, as {"jsonrpc":"2.0","id":1} does.
const std::string kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

// Pastes its arguments in without escaping. The id must be JSON text, so a string id brings its
// own quotes ("\"a\""), and the message must already be escaped as the server writes it, with a
// slash as \/.
std::string errorLine(const std::string& id, int code, const std::string& message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}

// Both arguments are JSON text, pasted in as they stand: an id of 3 with a result of {} gives
// {"id":3,"jsonrpc":"2.0","result":{}}.
std::string resultLine(const std::string& id, const std::string& result) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + result + "}";
}

// The backslashes before the quotes are part of the raw string, as errorLine does no escaping of
// its own.
const std::string kWrongVersion = R"(invalid request: jsonrpc field missing or not \"2.0\")";
// What the gate answers before the handshake, with code -32600. After it, a method that is not
// served gets -32601 instead, so the two texts tell which check stopped a request.
const std::string kNotInitialized = "invalid request: server not initialized";

// Each test gets a fixture of its own, so it starts with an uninitialized session and an empty
// log. Within one test the server's state carries over from line to line.
class ServerTest : public ::testing::Test {
 protected:
  // The line is a local copy, since the server is given a line it may change. The answer is
  // converted to a string of its own, so that it outlives that copy when the call returns.
  std::optional<std::string> answer(std::string line) { return std::optional<std::string>(server.answer(line)); }
  // Opens the gate without naming a client, and leaves one log line behind, which is why tests
  // clear the log afterwards when they check what follows. A failed ASSERT here ends only this
  // helper, not the test that called it.
  void initialize() { ASSERT_TRUE(answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})")); }

  // Declared before the server, whose log callback writes to it: members are destroyed in reverse
  // order, so the vector is still there for as long as the server is.
  std::vector<std::string> logged;
  // The version shows up word for word in the expected initialize and discover results. With no
  // shared container to be found, a call of the inbox tool ends in its entitlement error and
  // writes nothing.
  Server server{{
      .log = [this](std::string_view m) { logged.emplace_back(m); },
      .serverVersion = "9.8.7",
      .sharedContainer = [] { return std::nullopt; },
      .now = std::chrono::system_clock::now,
  }};
};

// An answer of nullopt means that the server stays silent, which is not the same as an empty
// answer.
struct LineCase {
  std::string line;
  std::optional<std::string> answer;
};

// Sends the lines in order to one server, so an earlier case can change what a later one gets. An
// initialize in the list opens the gate for the cases below it.
void expectAnswers(Server& server, const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    // The server gets a copy to work on, and c.line stays whole for the failure message.
    std::string line = c.line;
    EXPECT_EQ(server.answer(line), c.answer) << c.line;
  }
}

TEST_F(ServerTest, LinesThatAreNotReadableRequestsAreParseErrors) {
  // The numeric ids sit at the edges of a signed 64-bit integer: 9223372036854775808 is one above
  // its maximum. 1.0000000000000000001 would become exactly 1 if read as a double, and
  // 4611686018427387904.5 would lose its half, so both show that the digits themselves are looked
  // at. 1e999 is beyond a double's range and spoils the whole line, even deep in params that
  // initialize does not use.
  expectAnswers(server, {
      {"not json", kParseError},
      {"   ", kParseError},
      {"[]", kParseError},
      {R"([{"jsonrpc":"2.0","id":1,"method":"initialize"}])", kParseError},
      {R"("initialize")", kParseError},
      {"5", kParseError},
      {R"({"jsonrpc":"2.0","id":1})", kParseError},
      {R"({"jsonrpc":"2.0","id":1,"method":null})", kParseError},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", kParseError},
      {R"({"jsonrpc":2.0,"id":1,"method":"tools/list"})", kParseError},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":true,"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":[1],"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":{},"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"initialize"})", kParseError},
      // Fractions, however close to an integer, are not ids.
      {R"({"jsonrpc":"2.0","id":4611686018427387904.5,"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":1.0000000000000000001,"method":"initialize"})", kParseError},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"deep":[1,{"x":1e999}]}})", kParseError},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":1e999})", kParseError},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"} {"jsonrpc":"2.0","id":2,"method":"initialize"})",
       kParseError},
      // A NUL is no white space, and no byte a string may hold as it is.
      {std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})") + '\0', kParseError},
      {std::string(R"({"jsonrpc":"2.0","id":1,"method":"init)") + '\0' + R"(ialize"})", kParseError},
      {std::string(1, '\0'), kParseError},
  });
  // Several of the refused lines name initialize, one of them with a whole valid request before a
  // second one. None may open the session.
  EXPECT_FALSE(server.session().initialized);
  EXPECT_TRUE(logged.empty());
}

TEST_F(ServerTest, BlankLinesGetNoAnswer) {
  // Only an empty line, or one holding a lone carriage return, is passed over. A line of spaces is
  // a parse error, as the test above expects.
  expectAnswers(server, {{"", std::nullopt}, {"\r", std::nullopt}});
}

TEST_F(ServerTest, VersionIsCheckedBeforeTheGateAndEchoesTheId) {
  // The first line would be stopped by the gate as well, so its answer shows which check comes
  // first. A version that is absent, null or another string is refused here with the id echoed,
  // while a version that is a number makes the line a parse error. The last line has no id, yet it
  // is answered, with a null one.
  expectAnswers(server, {
      {R"({"id":1,"method":"tools/list"})", errorLine("1", -32600, kWrongVersion)},
      {R"({"jsonrpc":"1.0","id":"a","method":"tools/list"})", errorLine("\"a\"", -32600, kWrongVersion)},
      {R"({"jsonrpc":null,"id":2,"method":"initialize"})", errorLine("2", -32600, kWrongVersion)},
      {R"({"method":"initialize"})", errorLine("null", -32600, kWrongVersion)},
  });
  EXPECT_FALSE(server.session().initialized);
}

TEST_F(ServerTest, GateAdmitsOnlyTheHandshakeDiscoveryAndPingBeforeInitialize) {
  // Method names are matched with their case: "Initialize" and "Ping" are strangers to the gate
  // and get its refusal, not "method not found", since the gate comes before the lookup of the
  // method.
  expectAnswers(server, {
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", errorLine("3", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":4,"method":"Initialize"})", errorLine("4", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":5,"method":"Server/discover"})", errorLine("5", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":6,"method":"Ping"})", errorLine("6", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":7,"method":"Notifications/cancelled"})", errorLine("7", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":8,"method":"ping"})", R"({"id":8,"jsonrpc":"2.0","result":{}})"},
  });
  // An answered ping does not count as a handshake, and the gate's refusals leave no log line.
  EXPECT_FALSE(server.session().initialized);
  EXPECT_TRUE(logged.empty());
}

// A notification is never answered, logged or acted on, whatever its name,
// id or params, before the handshake and after it.
TEST_F(ServerTest, NotificationsAreNeverAnswered) {
  // The list is sent once before the handshake and once after it, so each expected answer must
  // hold in both states. It is the "notifications/" prefix that silences a line here: the ones
  // with id 5 and id "n" would be answered if the id alone decided.
  const std::vector<LineCase> notifications = {
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":5,"method":"notifications/initialized"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3,"reason":"aborted"}})",
       std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/progress","params":[1,{"x":null}]})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":"n","method":"notifications/x","params":"odd"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"notifications/","params":null})", std::nullopt},
      // Earlier checks keep their answers.
      {R"({"method":"notifications/cancelled"})", errorLine("null", -32600, kWrongVersion)},
      {R"({"jsonrpc":"1.0","method":"notifications/initialized"})", errorLine("null", -32600, kWrongVersion)},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled")", kParseError},
  };
  expectAnswers(server, notifications);
  // The name "notifications/initialized" does not open the session; initialize does.
  EXPECT_FALSE(server.session().initialized);
  EXPECT_TRUE(logged.empty());

  initialize();
  // Drops the line that the handshake logged, so that the check below sees the notifications
  // alone.
  logged.clear();
  expectAnswers(server, notifications);
  EXPECT_TRUE(logged.empty());
}

// JSON-RPC: a message without an id is a notification, whatever its method.
// It is handled as a request would be (the gate, the handlers and their log
// lines) but never answered. A null id is an id: that request is answered.
TEST_F(ServerTest, MessagesWithoutAnIdAreHandledButNeverAnswered) {
  // Also sent on both sides of the handshake. The silent lines stay silent for different reasons:
  // before it the gate stops all but ping, and after it some reach a handler and others name a
  // method that is not served. The answers are the same both times, so only the log tells the
  // difference.
  const std::vector<LineCase> idLess = {
      {R"({"jsonrpc":"2.0","method":"tools/list"})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
      // How the TypeScript SDK 1.0.0 cancels a request.
      {R"({"jsonrpc":"2.0","method":"cancelled","params":{"requestId":3,"reason":"timeout"}})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"resources/list","params":{}})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"foo"}})", std::nullopt},
      {R"({"jsonrpc":"2.0","method":"x","params":[1,"odd"]})", std::nullopt},
      // A line that is no valid request is answered all the same.
      {R"({"method":"ping"})", errorLine("null", -32600, kWrongVersion)},
      {R"({"jsonrpc":"1.0","method":"tools/list"})", errorLine("null", -32600, kWrongVersion)},
      {R"({"jsonrpc":"2.0","method":7})", kParseError},
      {R"({"jsonrpc":"2.0","method":"ping")", kParseError},
  };
  // Differs from the silent ping above by its null id alone, and is answered both before and after
  // the handshake.
  const LineCase nullIdPing = {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
                               R"({"id":null,"jsonrpc":"2.0","result":{}})"};
  expectAnswers(server, idLess);
  expectAnswers(server, {nullIdPing,
                         {R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})", errorLine("null", -32600, kNotInitialized)}});
  // Had tools/list or tools/call passed the gate, their handlers would have logged, as they do
  // further down.
  EXPECT_TRUE(logged.empty());

  // An initialize without an id still opens the gate and names the client.
  expectAnswers(server, {{R"({"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"Q","version":"2"}}})",
                          std::nullopt}});
  EXPECT_TRUE(server.session().initialized);
  // The name and the version come from clientInfo, with a "v" put before the version: "Q" and "2"
  // give "Q v2".
  EXPECT_THAT(logged, ElementsAre("initialized by client: Q v2"));

  logged.clear();
  expectAnswers(server, idLess);
  // Three lines from two of the messages: tools/list logs one, and tools/call logs the name it was
  // asked for and then that there is no such tool. The ping and the methods not served log
  // nothing.
  EXPECT_THAT(logged, ElementsAre("tools/list requested", "tools/call: foo", "tool not found: foo"));
  expectAnswers(server, {nullIdPing,
                         {R"({"jsonrpc":"2.0","id":null,"method":"x"})", errorLine("null", -32601, "method not found: x")}});
}

TEST_F(ServerTest, PingIsAnsweredWithAnEmptyResultAndNoLogLine) {
  // The params are not looked at, so even an array of mixed values gets the empty result. The last
  // line shows that ping, though it passes the gate, does not escape the version check.
  const std::vector<LineCase> pings = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":"p-1","method":"ping","params":{}})", R"({"id":"p-1","jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"progressToken":1}}})",
       R"({"id":2,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"ping","params":[1,"odd"]})", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
      {R"({"id":4,"method":"ping"})", errorLine("4", -32600, kWrongVersion)},
  };
  expectAnswers(server, pings);
  // Pings change no state, so the second round after the handshake may expect the very same
  // answers.
  EXPECT_FALSE(server.session().initialized);
  EXPECT_TRUE(logged.empty());

  initialize();
  logged.clear();
  expectAnswers(server, pings);
  EXPECT_TRUE(logged.empty());
}

TEST_F(ServerTest, AfterTheHandshakeUnservedMethodsAreNotFound) {
  initialize();
  // Names the gate refused before the handshake now reach the lookup and get -32601, with the
  // name's slashes escaped in the message. The ids need exact reading: 9007199254740993 is 2^53 +
  // 1, which a double would round to ...992, and 9223372036854775807.0 would round up to 2^63, out
  // of range. The string "7" keeps its quotes, and an empty string is an id like another.
  expectAnswers(server, {
      {R"({"jsonrpc":"2.0","id":4,"method":"Initialize"})", errorLine("4", -32601, "method not found: Initialize")},
      {R"({"jsonrpc":"2.0","id":5,"method":"Notifications/cancelled"})",
       errorLine("5", -32601, "method not found: Notifications\\/cancelled")},
      {R"({"jsonrpc":"2.0","id":null,"method":"Ping"})", errorLine("null", -32601, "method not found: Ping")},
      {R"({"jsonrpc":"2.0","id":9,"method":"server/discover/x"})",
       errorLine("9", -32601, "method not found: server\\/discover\\/x")},
      {R"({"jsonrpc":"2.0","id":"","method":"resources/list"})",
       errorLine("\"\"", -32601, "method not found: resources\\/list")},
      {R"({"jsonrpc":"2.0","id":-3,"method":"x"})", errorLine("-3", -32601, "method not found: x")},
      {R"({"jsonrpc":"2.0","id":7.0,"method":"x"})", errorLine("7", -32601, "method not found: x")},
      // An integral id is that integer whatever its form, read from its digits.
      {R"({"jsonrpc":"2.0","id":9007199254740993.0,"method":"x"})",
       errorLine("9007199254740993", -32601, "method not found: x")},
      {R"({"jsonrpc":"2.0","id":9223372036854775807.0,"method":"x"})",
       errorLine("9223372036854775807", -32601, "method not found: x")},
      {R"({"jsonrpc":"2.0","id":-1e0,"method":"x"})", errorLine("-1", -32601, "method not found: x")},
      {R"({"jsonrpc":"2.0","id":"7","method":"x","extra":[1,{"deep":true}]})",
       errorLine("\"7\"", -32601, "method not found: x")},
      {R"({"jsonrpc":"2.0","id":8,"method":"notifications/initialized"})", std::nullopt},
  });
}

TEST_F(ServerTest, CarriageReturnAndInvalidUTF8AreRepairedBeforeReading) {
  initialize();
  // The carriage return at the end of the first line is dropped. The byte FF turns into U+FFFD,
  // three bytes long, so a repaired line can grow. In the id, the lead byte C3 stands right before
  // the closing quote: only the lead byte is replaced, or the string would have no end. The
  // literals are split before "b" because a hex escape would take that letter as one more digit.
  expectAnswers(server, {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\"}\r", errorLine("1", -32601, "method not found: x")},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"a\xFF" "b\"}",
       errorLine("1", -32601, "method not found: a\xEF\xBF\xBD" "b")},
      // In the id too; well-formed text above ASCII stays as it is.
      {"{\"jsonrpc\":\"2.0\",\"id\":\"a\xC3\",\"method\":\"x\"}",
       errorLine("\"a\xEF\xBF\xBD\"", -32601, "method not found: x")},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"\xC3\xA9\",\"method\":\"caf\xC3\xA9\"}",
       errorLine("\"\xC3\xA9\"", -32601, "method not found: caf\xC3\xA9")},
  });
}

// The result of a handshake that settles on 2024-11-05. Tests of other revisions replace that date
// in a copy, so it must occur here just once, and the server's version must match the one the
// fixture sets.
const std::string kInitializeResult =
    R"({"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"mirrow-mcp","version":"9.8.7"}})";

TEST_F(ServerTest, InitializeRecordsTheClientAndAlwaysSucceeds) {
  // Shared by the cases that send id 1. The first of them asks for 2099-01-01, which the server
  // does not know, and is still given 2024-11-05.
  const std::string result = R"({"id":1,"jsonrpc":"2.0","result":)" + kInitializeResult + "}";
  expectAnswers(server, {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","capabilities":{},"clientInfo":{"name":"X","version":"1"}}})",
       result},
      // Malformed client information leaves the identity as it was.
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"Y"}}})", result},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":5,"version":"2"}}})", result},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":"Y"}})", result},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":[1]})", result},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":"x"})", result},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":null}})", result},
      {R"({"jsonrpc":"2.0","id":null,"method":"initialize"})",
       R"({"id":null,"jsonrpc":"2.0","result":)" + kInitializeResult + "}"},
      {R"({"jsonrpc":"2.0","id":9223372036854775807.0,"method":"initialize"})",
       R"({"id":9223372036854775807,"jsonrpc":"2.0","result":)" + kInitializeResult + "}"},
  });
  // Only the first case names a client in full; a missing version, a name that is a number and a
  // clientInfo that is no object all fail to replace it.
  EXPECT_EQ(server.session().client.clientName, "X");
  EXPECT_EQ(server.session().client.clientVersion, "1");
  // One line for each of the nine requests: a repeated initialize is handled in full, and logs the
  // recorded client even when it brought no usable one itself.
  EXPECT_EQ(logged, std::vector<std::string>(9, "initialized by client: X v1"));

  // Empty and padded texts are strings all the same, so they are recorded untrimmed. The empty
  // name leaves two spaces before the "v", and the version keeps the space on either side of the
  // Z.
  answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"","version":" Z "}}})");
  EXPECT_EQ(logged.back(), "initialized by client:  v Z ");
}

TEST_F(ServerTest, InitializeWithoutClientInfoLogsUnknown) {
  initialize();
  EXPECT_TRUE(server.session().initialized);
  // Both the name and the version fall back to "unknown"; the second one follows the "v" that
  // stands before a version.
  EXPECT_THAT(logged, ElementsAre("initialized by client: unknown vunknown"));
}

// The answer to tools/list request 2 in a 2024-11-05 session.
const std::string kToolsListAnswer =
    R"({"id":2,"jsonrpc":"2.0","result":{"tools":[{"annotations":{"destructiveHint":false,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Save to Mirrow"},)"
    R"("description":"Save text to the user's Mirrow notes app. Use this whenever the user asks to save, capture, remember, jot down, note, log, add, or stash something in Mirrow (or simply 'in my notes' \/ 'in my inbox' when Mirrow is the active notes app). Examples: 'save this to Mirrow', 'add this to my Mirrow inbox', 'remember this in Mirrow'.\n\nContent is rendered as markdown. Use ``` fenced code blocks (with a language hint like ```swift) for multi-line code. Use single backticks for inline code references like `foo()`. Headings: # through ######. Emphasis: **bold**, *italic*, ~~strikethrough~~. Lists: -, *, +, or 1.. Task lists: - [ ] and - [x] for todos. Links: [label](url).",)"
    R"("inputSchema":{"additionalProperties":false,"properties":{"content":{"description":"The text to save, written in markdown. Up to 100,000 characters. Use ``` fenced code blocks with a language hint for code, ## for section headings, **bold** for emphasis, - or 1. for lists. Pass the user-provided text verbatim without summarizing or rephrasing unless they asked for that.","type":"string"},)"
    R"("title":{"description":"Short heading shown above the saved content. Up to 200 characters. Provide one when the snippet has a natural name (a file path, a function name, a topic). When omitted, the first line of content becomes the heading, so do NOT start content with a markdown heading marker if you're omitting this field.","type":"string"}},"required":["content"],"type":"object"},"name":"append_to_inbox"}]}})";

// The same answer to a request of another id, as written in the answer.
std::string toolsListAnswerWithId(std::string_view id) {
  // Cuts the first seven characters, {"id":2, and puts the new id in their place, so the rest
  // starts at the comma. For "null" this gives {"id":null,"jsonrpc":"2.0" and so on. The id must
  // be JSON text, quotes included.
  return R"({"id":)" + std::string(id) + kToolsListAnswer.substr(std::string_view(R"({"id":2)").size());
}

TEST_F(ServerTest, ToolsListAnswersTheDescriptorWordForWord) {
  initialize();
  const std::string& expected = kToolsListAnswer;
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"), expected);
  // The cursor is ignored: the whole list comes back, not an error or an empty page.
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"abc"}})"), expected);
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})"), toolsListAnswerWithId("null"));
  // The first line is from the handshake; the other three show that each request is logged, with
  // the same text whatever its id or params.
  EXPECT_THAT(logged, ElementsAre("initialized by client: unknown vunknown", "tools/list requested",
                                  "tools/list requested", "tools/list requested"));
}

// The catalogue is encoded once: each answer puts its own id in front of it,
// however long, in whatever order ids of other lengths came before.
TEST_F(ServerTest, ToolsListAnswersCarryEachRequestsIdAsItWasRead) {
  initialize();
  // With its quotes this id is 42 characters long, more than the longest 64-bit integer, which
  // takes 20 with its sign.
  const std::string longId = '"' + std::string(40, 'x') + '"';
  // The lengths go up and down on purpose: 2 is followed by the long id, which is followed by -7,
  // and both come back near the end. Bytes left over from a longer id, or a catalogue overwritten
  // by one, would show in the next answer. Numbers are answered in plain integer form (7.0 as 7,
  // 1e2 as 100, -0 as 0), and the string keeps its escaped slash.
  const std::pair<std::string, std::string> ids[] = {
      {"2", "2"},
      {longId, longId},
      {"-7", "-7"},
      {"123456789012345678", "123456789012345678"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"7.0", "7"},
      {"1e2", "100"},
      {"-0", "0"},
      {R"("aA\/")", R"("aA\/")"},
      {R"("")", R"("")"},
      {longId, longId},
      {"null", "null"},
      {"2", "2"},
  };
  for (const auto& [sent, answered] : ids) {
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":)" + sent + R"(,"method":"tools/list"})"),
              toolsListAnswerWithId(answered))
        << sent;
  }
}

// Hosts poll with one line whose id alone changes. A line that is the one
// before it with another integer in its id's place is read by comparing the
// two: whatever stands in that place must still be read as an id is, the
// texts after it have moved with it, and the request still meets the gate
// and still reaches its handler.
TEST_F(ServerTest, ALineThatRepeatsTheOneBeforeButForItsIdIsReadAsAnyLine) {
  // The text goes in unchecked, so a case can pass something that is no id, or an id with further
  // members after it.
  const auto toolsList = [](std::string_view id) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":"tools/list"})";
  };
  // Here both the method and the version stand behind the id, so an id of another length moves the
  // two of them.
  const auto pingWithIdFirst = [](std::string_view id) {
    return R"({"id":)" + std::string(id) + R"(,"method":"ping","jsonrpc":"2.0"})";
  };
  // The first line only sets the scene, and its own answer is not checked; the second is the one
  // under test.
  struct Case {
    std::string before, line;
    std::optional<std::string> answer;
  };
  // Sends both lines to the same server, one right after the other, so that the second meets
  // whatever the server keeps of the first.
  const auto expectEach = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      answer(c.before);
      EXPECT_EQ(answer(c.line), c.answer) << c.before << " then " << c.line;
    }
  };
  // Has to run before initialize(), as nothing in this test closes the session again.
  expectEach({{toolsList("1"), toolsList("2"), errorLine("2", -32600, kNotInitialized)}});
  initialize();
  // Forms that JSON does not allow for a number (007, +1, a lone minus, nothing at all) must fail
  // here as they do in a first line. Where a member occurs twice the last one counts: 1,"id":2 is
  // answered with id 2, and 1,"method":"ping" still runs tools/list, which comes after it. The
  // line with id 2222222 and "ping" is as long as the one before it, six digits more and six
  // letters fewer, so equal length must not pass for equal text.
  expectEach({
      {toolsList("1"), toolsList("22"), toolsListAnswerWithId("22")},
      {toolsList("1"), toolsList("-7"), toolsListAnswerWithId("-7")},
      {toolsList("1"), toolsList("-0"), toolsListAnswerWithId("0")},
      {toolsList("1"), toolsList("123456789012345678"), toolsListAnswerWithId("123456789012345678")},
      {toolsList("1"), toolsList("-9223372036854775808"), toolsListAnswerWithId("-9223372036854775808")},
      {toolsList("1"), toolsList("9223372036854775808"), kParseError},
      {toolsList("1"), toolsList("007"), kParseError},
      {toolsList("1"), toolsList("-"), kParseError},
      {toolsList("1"), toolsList("+1"), kParseError},
      {toolsList("1"), toolsList(""), kParseError},
      {toolsList("1"), toolsList("1.5"), kParseError},
      {toolsList("1"), toolsList("1e2"), toolsListAnswerWithId("100")},
      {toolsList("1"), toolsList(" 3 "), toolsListAnswerWithId("3")},
      {toolsList("1"), toolsList(R"("3")"), toolsListAnswerWithId(R"("3")")},
      {toolsList("1"), toolsList(R"(1,"id":2)"), toolsListAnswerWithId("2")},
      {toolsList("1"), toolsList(R"(1,"method":"ping")"), toolsListAnswerWithId("1")},
      // Only what is the same before and after the id is read as before.
      {toolsList("1"), R"({"jsonrpc":"2.0","id":2222222,"method":"ping"})", resultLine("2222222", "{}")},
      {pingWithIdFirst("1"), R"({"id":2,"method":"ping","jsonrpc":"1.0"})", errorLine("2", -32600, kWrongVersion)},
      {toolsList("1"), R"({"jsonrpc":"1.0","id":2,"method":"tools/list"})", errorLine("2", -32600, kWrongVersion)},
      {R"({"jsonrpc":"2.0","method":"tools/list","id":1})", R"({"jsonrpc":"2.0","method":"tools/list","id":22})",
       toolsListAnswerWithId("22")},
      // A line read whole (here for its escape) is read whole again.
      {R"({"jsonrpc":"2.0","id":1,"method":"tools\/list"})", R"({"jsonrpc":"2.0","id":2,"method":"tools\/list"})",
       toolsListAnswerWithId("2")},
      {pingWithIdFirst("1"), pingWithIdFirst("12345"), resultLine("12345", "{}")},
      {pingWithIdFirst("12345"), pingWithIdFirst("6"), resultLine("6", "{}")},
      {R"({"jsonrpc":"1.0","id":1,"method":"tools/list"})", R"({"jsonrpc":"1.0","id":2,"method":"tools/list"})",
       errorLine("2", -32600, kWrongVersion)},
      {R"({"jsonrpc":"2.0","id":1,"method":"notifications/x"})", R"({"jsonrpc":"2.0","id":2,"method":"notifications/x"})",
       std::nullopt},
  });
  // The second of these differs from the first by its id alone. Two log lines show that the
  // handler ran for both, not that an earlier answer was sent again.
  logged.clear();
  answer(toolsList("8"));
  answer(toolsList("9"));
  EXPECT_THAT(logged, ElementsAre("tools/list requested", "tools/list requested"));
}

// The same answer with the tool's top-level title, as sessions since
// 2025-06-18 get it; nothing else changes.
const std::string kTitledToolsListAnswer =
    kToolsListAnswer.substr(0, kToolsListAnswer.size() - 4) + R"(,"title":"Save to Mirrow"}]}})";

// initialize agrees on the revision asked for when the server knows it, and
// on 2024-11-05 for anything else, with the answer otherwise byte for byte
// what a 2024-11-05 session gets; the tool list follows the latest handshake.
TEST_F(ServerTest, InitializeAgreesOnTheRevisionsItKnows) {
  // The params are JSON text for the whole value, so a case can also pass an array or a string in
  // place of an object.
  struct Case {
    std::string params;
    std::string agreed;
  };
  // A revision must match to the character: a trailing space, a number or an array around the
  // right text all fall back to 2024-11-05. All cases go to one server, so the agreed revision
  // moves back and forth between them.
  const Case cases[] = {
      {R"({"protocolVersion":"2024-11-05","capabilities":{}})", "2024-11-05"},
      {R"({"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"X","version":"1"}})", "2025-06-18"},
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      // JSON-RPC batches, which 2025-03-26 asks for, are not read.
      {R"({"protocolVersion":"2025-03-26"})", "2024-11-05"},
      {R"({"protocolVersion":"2099-01-01"})", "2024-11-05"},
      // The modern era has no handshake: it is served request by request.
      {R"({"protocolVersion":"2026-07-28"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-06-18 "})", "2024-11-05"},
      {R"({"protocolVersion":20250618})", "2024-11-05"},
      {R"({"protocolVersion":null})", "2024-11-05"},
      {R"({"protocolVersion":["2025-06-18"]})", "2024-11-05"},
      // Malformed client information costs nothing else.
      {R"({"protocolVersion":"2025-11-25","clientInfo":{"name":"Y"}})", "2025-11-25"},
      {R"({"clientInfo":"Y","protocolVersion":"2025-06-18"})", "2025-06-18"},
      {"{}", "2024-11-05"},
      {R"(["2025-06-18"])", "2024-11-05"},
      {R"("2025-06-18")", "2024-11-05"},
  };
  for (const Case& c : cases) {
    std::string result = kInitializeResult;
    // The date is ten characters long, and so is each agreed revision; nothing else in the result
    // may differ.
    result.replace(result.find("2024-11-05"), 10, c.agreed);
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}"),
              R"({"id":1,"jsonrpc":"2.0","result":)" + result + "}")
        << c.params;
    // Asked after each handshake, so the list must gain the title with 2025-06-18 or later and
    // lose it again when the next handshake falls back to 2024-11-05.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
              c.agreed == "2024-11-05" ? kToolsListAnswer : kTitledToolsListAnswer)
        << c.params;
  }
  // Named by the second case. The later ones, with a clientInfo that has no version or is a plain
  // string, still agree on a revision but leave this name alone.
  EXPECT_EQ(server.session().client.clientName, "X");
}

// The supported versions are the three that initialize agrees on and 2026-07-28, which it does
// not. The slash in the _meta key is escaped, as in other strings the server writes, while
// requests send it plain.
const std::string kDiscoverResult =
    R"({"_meta":{"io.modelcontextprotocol\/serverInfo":{"name":"mirrow-mcp","version":"9.8.7"}},"cacheScope":"public",)"
    R"("capabilities":{"tools":{}},"resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2024-11-05"],)"
    R"("ttlMs":300000})";

// The _meta of a modern request from client M 3.
const std::string kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientInfo":{"name":"M","version":"3"},)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

// A modern client finds out what the server is and speaks before
// anything else: the answer is the same before the handshake and after it,
// and never logged. server/discover is of that revision alone, whose every
// request names it in _meta: a probe without it is refused, naming what its
// _meta lacks.
TEST_F(ServerTest, DiscoverAnswersAProbeThatNamesTheModernRevisionAndRefusesOthers) {
  // Used wherever there is no _meta object to look into: params that are absent, null, empty or an
  // array, and a _meta that is null or a string.
  const std::string noMeta = errorLine("1", -32602, "invalid params: _meta missing or not an object");
  // Used once _meta is an object: a revision that is null is treated like one that is not there.
  // The doubled backslash yields the \/ of the answer.
  const std::string noRevision = errorLine(
      "1", -32602, "invalid params: _meta member io.modelcontextprotocol\\/protocolVersion is missing or malformed");
  // The cursor in the second probe is ignored. The third has no id, so a valid probe too is left
  // unanswered as a notification. The list is sent before and after the handshake with the same
  // answers.
  const std::vector<LineCase> probes = {
      {R"({"jsonrpc":"2.0","id":3,"method":"server/discover","params":{)" + kModernMeta + "}}",
       resultLine("3", kDiscoverResult)},
      {R"({"jsonrpc":"2.0","id":"d","method":"server/discover","params":{"cursor":"c",)" + kModernMeta + "}}",
       resultLine("\"d\"", kDiscoverResult)},
      {R"({"jsonrpc":"2.0","method":"server/discover","params":{)" + kModernMeta + "}}", std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", noMeta},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":null})", noMeta},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{}})", noMeta},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":[1]})", noMeta},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":null}})", noMeta},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":"2026-07-28"}})", noMeta},
      // _meta of the legacy kind, or one whose revision is null.
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":{"progressToken":4}}})", noRevision},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":{}}})", noRevision},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":null,"io.modelcontextprotocol/clientCapabilities":null}}})",
       noRevision},
  };
  expectAnswers(server, probes);
  // Discovery opens nothing: a legacy client still has to send initialize afterwards.
  EXPECT_FALSE(server.session().initialized);
  initialize();
  logged.clear();
  expectAnswers(server, probes);
  EXPECT_TRUE(logged.empty());
}

// A request whose _meta names a client or a revision is served by the
// modern rules, with no handshake: its revision must be 2026-07-28, and its
// _meta complete.
TEST_F(ServerTest, ModernRequestsAreCheckedForTheirRevisionAndRequiredMembers) {
  // A template for the one error here that carries data; REV stands where the refused revision is
  // echoed.
  const std::string unsupported =
      R"({"error":{"code":-32022,"data":{"requested":"REV","supported":["2026-07-28","2025-11-25","2025-06-18","2024-11-05"]},)"
      R"("message":"Unsupported protocol version"},"id":1,"jsonrpc":"2.0"})";
  const auto unsupportedLine = [&unsupported](const std::string& revision) {
    // A copy for each call, as replace changes the string in place. It gives back a reference to
    // that local, but the lambda's deduced return type is a plain std::string, so the caller gets
    // a copy.
    std::string line = unsupported;
    return line.replace(line.find("REV"), 3, revision);
  };
  // Says the same for a member that is absent and for one of the wrong type, so the cases below
  // expect one text for both.
  const auto invalid = [](const std::string& member) {
    return errorLine("1", -32602, "invalid params: _meta member io.modelcontextprotocol\\/" + member +
                                      " is missing or malformed");
  };
  // Each key ends in its colon, so a case only adds the value, and a comma before the next key.
  const std::string version = R"("io.modelcontextprotocol/protocolVersion":)";
  const std::string capabilities = R"("io.modelcontextprotocol/clientCapabilities":)";
  const std::string info = R"("io.modelcontextprotocol/clientInfo":)";
  // The revision is judged first: missing or not a string is -32602, another string, even an empty
  // one, is -32022. Then the capabilities must be an object; null, an array or a string will not
  // do. The clientInfo may be left out or null, but if it is given it needs both a name and a
  // version, so {"name":"M"} is refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {version + R"("2025-11-25",)" + capabilities + "{}", unsupportedLine("2025-11-25")},
      // The revision comes first: another one may not ask for the same members.
      {version + R"("1900-01-01")", unsupportedLine("1900-01-01")},
      {version + R"("")", unsupportedLine("")},
      {version + R"("2026-07-28")", invalid("clientCapabilities")},
      {version + R"("2026-07-28",)" + capabilities + "null", invalid("clientCapabilities")},
      {version + R"("2026-07-28",)" + capabilities + "[]", invalid("clientCapabilities")},
      {version + R"("2026-07-28",)" + capabilities + R"("all")", invalid("clientCapabilities")},
      {version + "20260728," + capabilities + "{}", invalid("protocolVersion")},
      {version + "null," + capabilities + "{}", invalid("protocolVersion")},
      {capabilities + "{}," + info + R"({"name":"M","version":"3"})", invalid("protocolVersion")},
      {version + R"("2026-07-28",)" + capabilities + "{}," + info + R"({"name":"M"})", invalid("clientInfo")},
      {version + R"("2026-07-28",)" + capabilities + "{}," + info + R"("M 3")", invalid("clientInfo")},
      {version + R"("2026-07-28",)" + capabilities + "{}," + info + "null", resultLine("1", kDiscoverResult)},
  };
  // All cases go through server/discover, which demands a revision even when _meta names none. The
  // same null revision on tools/list is left to the legacy rules below.
  for (const auto& [meta, expected] : cases) {
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":{)" + meta + "}}}"),
              expected)
        << meta;
  }
  // Ping and initialize, which a legacy client may send before the handshake, are unknown methods
  // once _meta is modern. The last three lines fall to the gate instead: a null revision, a _meta
  // that is an array, and params that are an array with the _meta inside an element do not make a
  // request modern.
  expectAnswers(server, {
      // The modern era has no handshake and no ping.
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)" + kModernMeta + "}}",
       errorLine("1", -32601, "method not found: initialize")},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{)" + kModernMeta + "}}",
       errorLine("1", -32601, "method not found: ping")},
      // A _meta that names nothing of the kind leaves the request to the legacy rules.
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)" + version + "null}}}",
       errorLine("1", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":["2026-07-28"]}})",
       errorLine("1", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[{)" + kModernMeta + "}]}",
       errorLine("1", -32600, kNotInitialized)},
  });
  // One of the lines was an initialize with a modern _meta. It was refused, so it must not have
  // opened the session for legacy requests either.
  EXPECT_FALSE(server.session().initialized);
  EXPECT_TRUE(logged.empty());
}

// A modern tools/list: the tool with its top-level title, what every
// result of that revision carries, and caching hints; no handshake needed,
// and none changes it. Each request is served by its own era.
TEST_F(ServerTest, ModernToolsListNeedsNoHandshakeAndIsServedByItsOwnEra) {
  // Only its length is used, to find where the tools array begins in the legacy answer.
  const std::string head = R"({"id":2,"jsonrpc":"2.0","result":{"tools":)";
  // Takes the array alone: the start skips the head, and the 2 taken off the length drops the two
  // braces that close the result and the answer, so the text runs from [ to ].
  const std::string tools = kTitledToolsListAnswer.substr(head.size(), kTitledToolsListAnswer.size() - head.size() - 2);
  // Shares the titled tool with sessions since 2025-06-18. The members of the result are in
  // alphabetical order, which puts tools between resultType and ttlMs.
  const std::string modernList = resultLine(
      "2", R"({"_meta":{"io.modelcontextprotocol\/serverInfo":{"name":"mirrow-mcp","version":"9.8.7"}},"cacheScope":"public",)"
           R"("resultType":"complete","tools":)" + tools + R"(,"ttlMs":300000})");
  const LineCase modern = {R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{)" + kModernMeta + "}}", modernList};
  // Same id and method as the modern line; the _meta alone decides which rules serve it.
  const LineCase legacy = {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", kToolsListAnswer};

  // The legacy request is refused right after a modern one was served, so serving that one did not
  // open the gate.
  expectAnswers(server, {
      modern,
      {legacy.line, errorLine("2", -32600, kNotInitialized)},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"c",)" + kModernMeta + "}}", modernList},
      // Hosts leave out who they are at times.
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{"roots":{}}}}})",
       modernList},
  });
  EXPECT_FALSE(server.session().initialized);
  // Agrees on 2024-11-05, whose list has no top-level title, so that a mix-up of the two forms
  // would show in the lines below.
  answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
  // Alternates the two: the modern answer keeps its title in a session without one, and the legacy
  // answer after it has not picked the title up.
  expectAnswers(server, {legacy, modern, legacy});
  // Three from the modern requests before the handshake and three from the lines after it. The
  // legacy request that the gate refused is not logged.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "tools/list requested"), 6);
}

// A modern tools/call passes no gate, and meets the tool's own guards;
// this server finds no shared directory.
TEST_F(ServerTest, ModernToolsCallNeedsNoHandshake) {
  // The tool's failure is a result with isError set and the reason as text content, not a JSON-RPC
  // error, so the client can tell that the call itself was understood. An unknown revision is a
  // JSON-RPC error, raised though the capabilities are missing too.
  expectAnswers(server, {
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":"x"},)" +
           kModernMeta + "}}",
       resultLine("3", R"({"_meta":{"io.modelcontextprotocol\/serverInfo":{"name":"mirrow-mcp","version":"9.8.7"}},)"
                       R"("content":[{"text":"entitlement_unavailable: containerURL nil","type":"text"}],)"
                       R"("isError":true,"resultType":"complete"})")},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":"x"},"_meta":{"io.modelcontextprotocol/protocolVersion":"2027-01-01"}}})",
       R"({"error":{"code":-32022,"data":{"requested":"2027-01-01","supported":["2026-07-28","2025-11-25","2025-06-18","2024-11-05"]},)"
       R"("message":"Unsupported protocol version"},"id":3,"jsonrpc":"2.0"})"},
  });
  EXPECT_FALSE(server.session().initialized);
  // The refused revision never reached the tool.
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox",
                                  "append failed: code=-32001 msg=entitlement_unavailable: containerURL nil"));
}

}  // namespace
}  // namespace mcp
