// tools/call of append_to_inbox through the server, line in and line out,
// with a real shared directory and a clock the test sets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "mcp/server.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace mcp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

// 2026-03-04T05:06:07Z
constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1772600767)};

// Both params and id are pasted in as raw JSON, so a caller can pass a wrong shape or the text
// null as an id. The default id 7 is the one that errorLine assumes and resultLine has built in.
std::string callLine(const std::string& params, const std::string& id = "7") {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}";
}

// The arguments text goes in unquoted and unchecked: passing 17 produces "arguments":17, which is
// how the tests below send a call that reaches the tool but fails its argument check.
std::string argumentsLine(const std::string& arguments) {
  return callLine(R"({"name":"append_to_inbox","arguments":)" + arguments + "}");
}

// Answers are compared as exact text, so the members stand in the sorted order the server writes
// them: error, id, jsonrpc. The message is inserted as it is and must already be JSON-escaped,
// with a slash written as \/.
std::string errorLine(int code, const std::string& message, const std::string& id = "7") {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}

// The text must arrive already escaped: a quoted title is passed as \"Budget\" with its
// backslashes. The id is fixed at 7, so a test that uses another id spells out its expected line
// in full.
std::string resultLine(const std::string& text) {
  return R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":")" + text + R"(","type":"text"}]}})";
}

// The order of the members matters: container is read from root, lookedUp copies container, and
// the server comes last because its callbacks reach the others through this. Declared last, it is
// also destroyed first, while the log and clock it refers to still exist.
class ToolsCallTest : public ::testing::Test {
 protected:
  // The handshake gives the legacy session the client name and version that later show up in log
  // lines and rows. Clearing the log afterwards lets each test match the lines of its own calls
  // exactly.
  void SetUp() override {
    std::string line = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"Claude","version":"0.9"}}})";
    ASSERT_TRUE(server.answer(line));
    logged.clear();
  }

  // Taking the line by value lets tests pass temporaries and const text while the server is handed
  // a named, modifiable string. The explicit optional return type lets one comparison cover both a
  // string answer and std::nullopt, which means that no answer was given.
  std::optional<std::string> answer(std::string line) { return std::optional<std::string>(server.answer(line)); }
  // Tests that expect nothing to be saved compare this with the empty string, so it has to give ""
  // while the inbox has no rows.
  std::string inbox() const { return readFile(root.inbox()); }
  // The marker file is written empty, as its name and presence carry the meaning. A test lifts the
  // state again by removing the file.
  void mark(const std::string& marker) const { writeFile(container + "/" + marker, ""); }

  testing_support::SharedDir root;
  const std::string container = root.container();
  // This is what the server gets when it asks for the shared container. A test may point it at
  // another directory, or set it to nullopt for a container that cannot be found.
  std::optional<std::string> lookedUp = container;
  // Time stands still unless a test moves it, so dates in answers and places in the rate window
  // can be predicted exactly.
  std::chrono::system_clock::time_point now = kStart;
  std::vector<std::string> logged;
  // The callbacks capture this and read lookedUp and now on each call, so a change made in the
  // middle of a test takes effect without building a new server.
  Server server{{
      .log = [this](std::string_view m) { logged.emplace_back(m); },
      .serverVersion = "1.3.0",
      .sharedContainer = [this] { return lookedUp; },
      .now = [this] { return now; },
  }};
};

// The title loses its outer spaces, and the newline inside it is removed rather than turned into a
// space: "  Bud\nget  " becomes "Budget". The content keeps its newline.
TEST_F(ToolsCallTest, SavesANoteWithTitleAndAnswersWithItsDate) {
  EXPECT_EQ(answer(argumentsLine(R"({"content":"Review Q3/Q4 budget\nbefore Friday","title":"  Bud\nget  "})")),
            resultLine(R"(Saved to Mirrow inbox 2026-03-04 under \"Budget\".)"));
  // The 33 counts the newline as one character: 19 for "Review Q3/Q4 budget", 1 for the newline
  // and 13 for "before Friday".
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "appended 33 chars (title: Budget, client: Claude)"));
  std::string row = inbox();
  // The value of row_id is not known in advance, so the row is matched by its head up to that
  // value and by its tail after it. The slash in the content is stored as \/.
  EXPECT_TRUE(row.starts_with(
      R"({"client_name":"Claude","client_version":"0.9","content":"Review Q3\/Q4 budget\nbefore Friday","row_id":")"))
      << row;
  // The final newline is part of the check: rows are separated by it, and later tests count
  // newlines to count rows.
  EXPECT_TRUE(row.ends_with(R"(","status":"ok","title":"Budget","tool":"appendToInbox","ts":"2026-03-04T05:06:07Z"})"
                            "\n"))
      << row;
}

TEST_F(ToolsCallTest, SavesANoteWithoutTitle) {
  // A null title counts as no title, and an unknown member such as extra is ignored rather than
  // refused. Both calls must therefore give the same answer and the same log lines.
  for (const char* arguments : {R"({"content":"x"})", R"({"content":"x","title":null,"extra":[1]})"}) {
    logged.clear();
    EXPECT_EQ(answer(argumentsLine(arguments)), resultLine("Saved to Mirrow inbox 2026-03-04."));
    EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "appended 1 chars (title: none, client: Claude)"));
  }
  // A row without a title leaves the member out altogether instead of storing null. The check
  // covers the rows of both calls.
  EXPECT_THAT(inbox(), ::testing::Not(HasSubstr("title")));
}

TEST_F(ToolsCallTest, RoutingRefusesMalformedParamsAndUnknownTools) {
  // The doubled backslash puts \/ into the expected answer, since the server escapes slashes in
  // JSON. The log lines in the table show the same message with a plain slash.
  const std::string paramsInvalid = "input_invalid: tools\\/call params missing or wrong shape";
  struct Case {
    std::string line;
    std::optional<std::string> answer;
    std::vector<std::string> log;
  };
  // The first four cases have no usable name, so they log a single line and no tool name. An empty
  // name is still a string and therefore counts as an unknown tool. Names are matched by case, and
  // a missing id suppresses the answer but not the log.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call"})", errorLine(-32004, paramsInvalid),
       {"input_invalid: tools/call params missing or wrong shape"}},
      {callLine(R"({"arguments":{}})"), errorLine(-32004, paramsInvalid),
       {"input_invalid: tools/call params missing or wrong shape"}},
      {callLine(R"({"name":7})"), errorLine(-32004, paramsInvalid),
       {"input_invalid: tools/call params missing or wrong shape"}},
      {callLine(R"(["append_to_inbox"])"), errorLine(-32004, paramsInvalid),
       {"input_invalid: tools/call params missing or wrong shape"}},
      {callLine(R"({"name":"foo"})"), errorLine(-32601, "tool not found: foo"),
       {"tools/call: foo", "tool not found: foo"}},
      {callLine(R"({"name":""})"), errorLine(-32601, "tool not found: "), {"tools/call: ", "tool not found: "}},
      {callLine(R"({"name":"Append_To_Inbox","arguments":{"content":"x"}})"),
       errorLine(-32601, "tool not found: Append_To_Inbox"),
       {"tools/call: Append_To_Inbox", "tool not found: Append_To_Inbox"}},
      {R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"foo"}})",
       errorLine(-32601, "tool not found: foo", "null"), {"tools/call: foo", "tool not found: foo"}},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"foo"}})", std::nullopt,
       {"tools/call: foo", "tool not found: foo"}},
  };
  for (const Case& c : cases) {
    logged.clear();
    EXPECT_EQ(answer(c.line), c.answer) << c.line;
    EXPECT_EQ(logged, c.log) << c.line;
  }
  EXPECT_EQ(inbox(), "");
}

// A call without an id is a notification: it runs with every guard and may
// save, but it is never answered. With a null id it is answered.
TEST_F(ToolsCallTest, ACallWithoutAnIdRunsButIsNeverAnswered) {
  // This is the rest of the request after the id, including the brace that closes it. The same
  // call can then be sent without an id or with a null one by changing the prefix alone.
  const std::string call = R"("method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":"quiet"}}})";
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0",)" + call), std::nullopt);
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "appended 5 chars (title: none, client: Claude)"));
  EXPECT_THAT(inbox(), HasSubstr(R"("content":"quiet","row_id":")"));
  // The leading quote closes the row_id value, and tool follows status directly, which shows that
  // no title was stored.
  EXPECT_THAT(inbox(), HasSubstr(R"(","status":"ok","tool":"appendToInbox",)"));

  // Pausing applies to notifications too: the client hears nothing, yet the audit row is still
  // written.
  mark("mcp-paused.flag");
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0",)" + call), std::nullopt);
  EXPECT_THAT(inbox(), HasSubstr(R"(","status":"paused_by_user","tool":"appendToInbox",)"));
  fs::remove(container + "/mcp-paused.flag");

  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":null,)" + call),
            R"({"id":null,"jsonrpc":"2.0","result":{"content":[{"text":"Saved to Mirrow inbox 2026-03-04.","type":"text"}]}})");
}

TEST_F(ToolsCallTest, RefusesBadArgumentsContentAndTitlesWithTheirLogLines) {
  const std::string argumentsInvalid = "input_invalid: arguments missing or wrong shape";
  // For content the answer and the log differ: the client gets this fixed text, while the log adds
  // the raw length. For arguments and titles both use the same text.
  const std::string contentInvalid = "input_invalid: content empty or exceeds 100,000 graphemes";
  const std::string titleEmpty = "input_invalid: title empty after sanitize";
  // One character over the limit of 100,000, the smallest length that must be refused for its
  // size.
  const std::string tooLong(100001, 'a');
  struct Case {
    std::string arguments;  // as the "arguments" member; empty: no member
    std::string message;
    std::string log;
  };
  // The raw length in the log is taken before NULs are stripped: three of them log 3, although
  // nothing is left to save. A title of blanks, including the wide space U+3000, is refused,
  // unlike a null title, which means no title.
  const Case cases[] = {
      {"", argumentsInvalid, argumentsInvalid},
      {"null", argumentsInvalid, argumentsInvalid},
      {R"("content")", argumentsInvalid, argumentsInvalid},
      {R"([{"content":"x"}])", argumentsInvalid, argumentsInvalid},
      {R"({"content":5})", argumentsInvalid, argumentsInvalid},
      {R"({"title":"t"})", argumentsInvalid, argumentsInvalid},
      {R"({"content":"x","title":5})", argumentsInvalid, argumentsInvalid},
      {R"({"content":""})", contentInvalid, "input_invalid: content empty or > 100k graphemes (raw len: 0)"},
      {R"({"content":"\u0000\u0000\u0000"})", contentInvalid,
       "input_invalid: content empty or > 100k graphemes (raw len: 3)"},
      {R"({"content":")" + tooLong + R"("})", contentInvalid,
       "input_invalid: content empty or > 100k graphemes (raw len: 100001)"},
      {R"({"content":"x","title":"   "})", titleEmpty, titleEmpty},
      {R"({"content":"x","title":"\n\t \u3000"})", titleEmpty, titleEmpty},
  };
  for (const Case& c : cases) {
    logged.clear();
    // An empty string leaves the arguments member out, which is a different request from the
    // explicit null in the next case.
    const std::string params = c.arguments.empty() ? R"({"name":"append_to_inbox"})"
                                                   : R"({"name":"append_to_inbox","arguments":)" + c.arguments + "}";
    // The arguments are cut to 80 characters in the failure text so that the 100,001-character
    // case does not flood the report.
    EXPECT_EQ(answer(callLine(params)), errorLine(-32004, c.message)) << c.arguments.substr(0, 80);
    EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", c.log)) << c.arguments.substr(0, 80);
  }
  EXPECT_EQ(inbox(), "");
}

TEST_F(ToolsCallTest, ContentAtTheLimitIsSavedAndANulCanBringItThere) {
  const std::string atLimit(100000, 'a');
  EXPECT_EQ(answer(argumentsLine(R"({"content":")" + atLimit + R"("})")), resultLine("Saved to Mirrow inbox 2026-03-04."));
  // With the NUL the content is 100,001 characters long, but the NUL is stripped before the limit
  // is applied. Exactly 100,000 remain, which is allowed, and that is the number logged.
  EXPECT_EQ(answer(argumentsLine(R"({"content":")" + atLimit + R"(\u0000"})")),
            resultLine("Saved to Mirrow inbox 2026-03-04."));
  EXPECT_EQ(logged.back(), "appended 100000 chars (title: none, client: Claude)");
}

TEST_F(ToolsCallTest, MegabytesOfContentAreMeasuredInFull) {
  // Each flag takes 8 bytes, so the text is 2,400,000 bytes long. Counting scalars would give
  // 600,000, but the expected raw length is 300,000, one for each cluster.
  const std::string flags = [] {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // a flag: two scalars, one cluster
    return text;
  }();
  EXPECT_EQ(answer(argumentsLine(R"({"content":")" + flags + R"("})")),
            errorLine(-32004, "input_invalid: content empty or exceeds 100,000 graphemes"));
  EXPECT_EQ(logged.back(), "input_invalid: content empty or > 100k graphemes (raw len: 300000)");
  EXPECT_EQ(inbox(), "");
  // 800,000 bytes at 8 bytes a flag are exactly 100,000 flags, so the cut falls between two flags
  // and the content sits right at the limit.
  EXPECT_EQ(answer(argumentsLine(R"({"content":")" + flags.substr(0, 800000) + R"("})")),
            resultLine("Saved to Mirrow inbox 2026-03-04."));
  EXPECT_EQ(logged.back(), "appended 100000 chars (title: none, client: Claude)");
  // Comparing positions keeps a failure report down to numbers, where a matcher would print the
  // whole inbox.
  EXPECT_NE(inbox().find(R"("content":")" + flags.substr(0, 800000) + R"(","row_id")"), std::string::npos);
}

// With both markers present the call must be refused as disabled, not as paused, and no audit row
// may appear.
TEST_F(ToolsCallTest, DisabledComesFirstAndIsNotCounted) {
  mark("mcp-disabled.flag");
  mark("mcp-paused.flag");
  const std::string disabled = errorLine(-32006, "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)");
  // 150 calls are more than the window holds, so counting them would bring up the rate limit
  // within this loop. Valid and malformed arguments alternate to show that the refusal comes
  // before the arguments are checked.
  for (int i = 0; i < 150; ++i) {
    logged.clear();
    EXPECT_EQ(answer(argumentsLine(i % 2 ? R"({"content":"x"})" : "17")), disabled);
    EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "disabled: MCP is disabled in Mirrow, refusing tool call"));
  }
  fs::remove(container + "/mcp-disabled.flag");
  fs::remove(container + "/mcp-paused.flag");
  // None of the disabled calls took a place in the window: 100 more are
  // admitted (and refused for their arguments) before the limit.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(answer(argumentsLine("17")), errorLine(-32004, "input_invalid: arguments missing or wrong shape"));
  // This is the 101st call since the markers were removed. Its arguments are valid, so the window
  // alone refuses it.
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), errorLine(-32002, "rate_limited: 100 writes per minute exceeded"));
  EXPECT_EQ(inbox(), "");
}

TEST_F(ToolsCallTest, RateLimitCountsAdmittedCallsWhateverTheirOutcome) {
  const std::string limited = errorLine(-32002, "rate_limited: 100 writes per minute exceeded");
  // Each call is refused for its empty content and still takes a place, as admission comes before
  // the content check. The steps of 100 ms put the admissions at 0, 0.1 and so on up to 9.9 s
  // after kStart.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(answer(argumentsLine(R"({"content":""})")),
              errorLine(-32004, "input_invalid: content empty or exceeds 100,000 graphemes"));
    now += std::chrono::milliseconds(100);
  }
  logged.clear();
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), limited);
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "rate_limited: 100 writes/minute exceeded"));
  // Refused calls do not push the window on: the first admission leaves it
  // exactly 60 s after it was made.
  now = kStart + std::chrono::seconds(60) - std::chrono::milliseconds(1);
  // At 59.999 s the first admission is still inside the window, so all 100 places remain taken.
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), limited);
  now = kStart + std::chrono::seconds(60);
  // At 60 s the admission made at kStart has dropped out and frees one place, which this call
  // takes. The next admission dates from 0.1 s and stays until 60.1 s, so the call right after
  // this one is refused again.
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), resultLine("Saved to Mirrow inbox 2026-03-04."));
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), limited);
}

TEST_F(ToolsCallTest, PausedWritesAnAuditRowOfValidCallsOnly) {
  mark("mcp-paused.flag");
  const std::string paused = errorLine(-32003, "paused: MCP is paused in Mirrow (run mirrow-inbox resume)");
  // Arguments are checked before the pause, so an invalid call gets its own error and leaves no
  // audit row.
  EXPECT_EQ(answer(argumentsLine(R"({"content":"\u0000"})")),
            errorLine(-32004, "input_invalid: content empty or exceeds 100,000 graphemes"));
  EXPECT_EQ(inbox(), "");

  logged.clear();
  // The audit row holds the cleaned values, not the raw ones: the NUL goes from the content,
  // giving "ab", and the line break and outer spaces go from the title, giving "T1".
  EXPECT_EQ(answer(argumentsLine(R"({"content":"a\u0000b","title":" T\r\n1 "})")), paused);
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox",
                                  "paused: writing paused_by_user row for audit, returning -32003"));
  EXPECT_THAT(inbox(), HasSubstr(R"("content":"ab","row_id":")"));
  EXPECT_THAT(inbox(), HasSubstr(R"(","status":"paused_by_user","title":"T1","tool":"appendToInbox",)"));

  // The audit row's own failure changes nothing for the client.
  fs::remove(root.inbox());
  // A directory in place of the inbox file makes opening it for writing fail. The file from the
  // previous call has to be removed first to free the name.
  fs::create_directory(root.inbox());
  logged.clear();
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), paused);
  // Two lines are also what a paused call logs when its row is written, so the failed write adds
  // no line of its own.
  EXPECT_EQ(logged.size(), 2u);
}

TEST_F(ToolsCallTest, StoreFailuresArePassedOnWithTheirOwnCodeAndMessage) {
  struct Case {
    std::optional<std::string> container;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {std::nullopt, -32001, "entitlement_unavailable: containerURL nil"},
      {root / "taken", -32005, "store_write_failed: open: Is a directory"},
  };
  // Creating a directory under the inbox file's name gives the second case a container that exists
  // but whose inbox cannot be opened.
  std::filesystem::create_directories(root / "taken/inbox-pending.jsonl");
  for (const Case& c : cases) {
    // Both cases run on one server, so it has to ask for the container again instead of keeping
    // the first result.
    lookedUp = c.container;
    logged.clear();
    EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), errorLine(c.code, c.message));
    EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox",
                                    "append failed: code=" + std::to_string(c.code) + " msg=" + c.message));
  }
}

TEST_F(ToolsCallTest, RowsCarryTheLatestWellFormedClientIdentity) {
  // This clientInfo has no version, so it is not well formed. The handshake is still answered, but
  // the name and version from SetUp stay in force together; the new name is not mixed with the old
  // version.
  std::string secondHandshake = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"Other"}}})";
  ASSERT_TRUE(server.answer(secondHandshake));
  answer(argumentsLine(R"({"content":"x"})"));
  EXPECT_TRUE(inbox().starts_with(R"({"client_name":"Claude","client_version":"0.9",)")) << inbox();
}

// A session of each legacy revision gets the result as 2024-11-05 shaped
// it: the members the modern era added (_meta, resultType) are for modern calls.
TEST_F(ToolsCallTest, EveryLegacyRevisionGetsTheResultWithoutTheModernMembers) {
  for (const std::string revision : {"2024-11-05", "2025-06-18", "2025-11-25"}) {
    SCOPED_TRACE(revision);
    // Each handshake goes to the same server, so a new revision is negotiated over the previous
    // session without a fresh fixture.
    std::string handshake = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
                            revision + R"(","clientInfo":{"name":"Claude","version":"0.9"}}})";
    ASSERT_TRUE(server.answer(handshake));
    EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), resultLine("Saved to Mirrow inbox 2026-03-04."));
  }
}

// In the modern era the client is named by each request's _meta, not by the
// handshake.
std::string modernArgumentsLine(const std::string& arguments, const std::string& clientInfo) {
  // An empty clientInfo leaves that member out of _meta, while any other text is pasted in as raw
  // JSON. The three closing braces end _meta, params and the request.
  return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"append_to_inbox","arguments":)" + arguments +
         R"(,"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{})" +
         (clientInfo.empty() ? "" : R"(,"io.modelcontextprotocol/clientInfo":)" + clientInfo) + "}}}";
}

const std::string kModernClient = R"({"name":"Modern Host","version":"2.0"})";

TEST_F(ToolsCallTest, AModernCallSavesUnderTheClientItsMetaNames) {
  // The key inside _meta is written with an escaped slash in the answer, although the request sent
  // it plain.
  EXPECT_EQ(answer(modernArgumentsLine(R"({"content":"from a modern host","title":"M"})", kModernClient)),
            R"({"id":7,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol\/serverInfo":{"name":"mirrow-mcp","version":"1.3.0"}},)"
            R"("content":[{"text":"Saved to Mirrow inbox 2026-03-04 under \"M\".","type":"text"}],"resultType":"complete"}})");
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "appended 18 chars (title: M, client: Modern Host)"));
  EXPECT_TRUE(inbox().starts_with(R"({"client_name":"Modern Host","client_version":"2.0","content":"from a modern host",)"))
      << inbox();

  // Without a name the row says "unknown", as a handshake without one does;
  // the legacy session keeps its own client.
  answer(modernArgumentsLine(R"({"content":"anonymous"})", ""));
  // Sent after two modern calls, this shows that they did not replace the client remembered from
  // the handshake.
  answer(argumentsLine(R"({"content":"legacy"})"));
  const std::string rows = inbox();
  // The leading newline ties the match to the start of a row, so the text cannot be found by
  // accident inside another row's content.
  EXPECT_THAT(rows, HasSubstr("\n" R"({"client_name":"unknown","client_version":"unknown","content":"anonymous",)"));
  EXPECT_THAT(rows, HasSubstr("\n" R"({"client_name":"Claude","client_version":"0.9","content":"legacy",)"));
}

// The head of a modern result to request 7.
const std::string kModernResultHead =
    R"({"id":7,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol\/serverInfo":)"
    R"({"name":"mirrow-mcp","version":"1.3.0"}},)";

// A modern refusal: a failed call the model reads, whose text is the
// message a legacy session gets as an error.
std::string modernRefusalLine(const std::string& message) {
  // The numeric code of the legacy error has no place here; isError and the message text carry the
  // refusal. The message must already be JSON-escaped.
  return kModernResultHead + R"("content":[{"text":")" + message +
         R"(","type":"text"}],"isError":true,"resultType":"complete"}})";
}

// Every guard of the tool holds in both eras, with the same message, log
// lines and rows: a legacy session hears the refusal as a JSON-RPC error
// with the tool's code, a modern request as a failed call.
TEST_F(ToolsCallTest, EachRefusalTakesTheFormOfItsEra) {
  const std::string argumentsInvalid = "input_invalid: arguments missing or wrong shape";
  const std::string contentInvalid = "input_invalid: content empty or exceeds 100,000 graphemes";
  std::filesystem::create_directories(root / "taken/inbox-pending.jsonl");
  struct Case {
    std::vector<std::string> markers;
    std::optional<std::string> container;
    std::string arguments;
    int code;
    std::string message;
    std::string log;
  };
  // A null arguments value reaches the tool in both eras and gets the tool's own refusal. That
  // differs from a string or an array, which a modern request has rejected earlier as invalid
  // params.
  const Case cases[] = {
      {{"mcp-disabled.flag", "mcp-paused.flag"}, container, R"({"content":"x"})", -32006,
       "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)",
       "disabled: MCP is disabled in Mirrow, refusing tool call"},
      {{"mcp-paused.flag"}, container, R"({"content":"x"})", -32003,
       "paused: MCP is paused in Mirrow (run mirrow-inbox resume)",
       "paused: writing paused_by_user row for audit, returning -32003"},
      {{}, container, R"({"content":5})", -32004, argumentsInvalid, argumentsInvalid},
      {{}, container, "null", -32004, argumentsInvalid, argumentsInvalid},
      {{}, container, R"({"content":""})", -32004, contentInvalid,
       "input_invalid: content empty or > 100k graphemes (raw len: 0)"},
      {{}, container, R"({"content":"x","title":" "})", -32004, "input_invalid: title empty after sanitize",
       "input_invalid: title empty after sanitize"},
      {{}, std::nullopt, R"({"content":"x"})", -32001, "entitlement_unavailable: containerURL nil",
       "append failed: code=-32001 msg=entitlement_unavailable: containerURL nil"},
      {{}, root / "taken", R"({"content":"x"})", -32005, "store_write_failed: open: Is a directory",
       "append failed: code=-32005 msg=store_write_failed: open: Is a directory"},
  };
  for (const Case& c : cases) {
    // Markers go into the fixture's own container, which is also the one looked up in the two
    // cases that set them.
    for (const std::string& marker : c.markers) mark(marker);
    lookedUp = c.container;
    logged.clear();
    EXPECT_EQ(answer(argumentsLine(c.arguments)), errorLine(c.code, c.message)) << c.message;
    EXPECT_EQ(answer(modernArgumentsLine(c.arguments, kModernClient)), modernRefusalLine(c.message)) << c.message;
    // The legacy and the modern call must log the same pair of lines, so the expected list is that
    // pair twice.
    EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", c.log, "tools/call: append_to_inbox", c.log));
    // The markers have to go before the next case, or its calls would be refused as disabled or
    // paused instead of for the reason under test.
    for (const std::string& marker : c.markers) fs::remove(container + "/" + marker);
  }
  // Only the paused calls left a row, one for each era, naming its client.
  const std::string rows = inbox();
  EXPECT_TRUE(rows.starts_with(R"({"client_name":"Claude","client_version":"0.9","content":"x",)")) << rows;
  EXPECT_THAT(rows, HasSubstr("\n" R"({"client_name":"Modern Host","client_version":"2.0","content":"x",)"));
  // A newline inside content is stored escaped, so counting raw newlines counts rows.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
}

// One window counts the calls of both eras, and refuses each in its form.
TEST_F(ToolsCallTest, TheRateLimitIsOneWindowForBothEras) {
  const std::string limited = "rate_limited: 100 writes per minute exceeded";
  // Fifty rounds of one legacy and one modern call fill the 100 places exactly. The legacy calls
  // fail and the modern ones save, yet both count, and the clock does not move, so none of them
  // drops out.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(answer(argumentsLine("17")), errorLine(-32004, "input_invalid: arguments missing or wrong shape"));
    ASSERT_EQ(answer(modernArgumentsLine(R"({"content":"x"})", kModernClient)),
              kModernResultHead + R"("content":[{"text":"Saved to Mirrow inbox 2026-03-04.","type":"text"}],)"
                                  R"("resultType":"complete"}})");
  }
  logged.clear();
  EXPECT_EQ(answer(modernArgumentsLine(R"({"content":"x"})", kModernClient)), modernRefusalLine(limited));
  EXPECT_EQ(answer(argumentsLine(R"({"content":"x"})")), errorLine(-32002, limited));
  EXPECT_THAT(logged, ElementsAre("tools/call: append_to_inbox", "rate_limited: 100 writes/minute exceeded",
                                  "tools/call: append_to_inbox", "rate_limited: 100 writes/minute exceeded"));
}

// A modern tools/call that is no call of a tool the server has is
// invalid params, naming what is wrong; the tool never runs.
TEST_F(ToolsCallTest, AModernCallOfNoToolOrOfAnUnknownOneIsInvalidParams) {
  // The last brace closes _meta itself; the test adds the one that closes params. As _meta comes
  // last, each members text in the table ends with a comma.
  const std::string meta = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                           R"("io.modelcontextprotocol/clientCapabilities":{}})";
  struct Case {
    std::string members;  // of the params besides _meta
    std::string message;
    std::vector<std::string> log;
  };
  // When the name is a string, the log has the same two lines as in the legacy era, though the
  // client reads "Unknown tool". When the name or the arguments have the wrong shape, a single
  // line is logged and the tool name is not.
  const Case cases[] = {
      {R"("name":"nope",)", "Unknown tool: nope", {"tools/call: nope", "tool not found: nope"}},
      {R"("name":"Append_To_Inbox","arguments":{"content":"x"},)", "Unknown tool: Append_To_Inbox",
       {"tools/call: Append_To_Inbox", "tool not found: Append_To_Inbox"}},
      {R"("name":"",)", "Unknown tool: ", {"tools/call: ", "tool not found: "}},
      {R"("arguments":{"content":"x"},)", "invalid params: name missing or not a string",
       {"invalid params: name missing or not a string"}},
      {R"("name":7,)", "invalid params: name missing or not a string",
       {"invalid params: name missing or not a string"}},
      {R"("name":null,)", "invalid params: name missing or not a string",
       {"invalid params: name missing or not a string"}},
      {R"("name":"append_to_inbox","arguments":"content",)", "invalid params: arguments not an object",
       {"invalid params: arguments not an object"}},
      {R"("name":"append_to_inbox","arguments":[{"content":"x"}],)", "invalid params: arguments not an object",
       {"invalid params: arguments not an object"}},
  };
  for (const Case& c : cases) {
    logged.clear();
    // Unknown tools answer -32602 here, where a legacy session gets -32601. These refusals are
    // JSON-RPC errors even in the modern era, unlike those of the tool itself, which come back as
    // failed results.
    EXPECT_EQ(answer(callLine("{" + c.members + meta + "}")), errorLine(-32602, c.message)) << c.members;
    EXPECT_EQ(logged, c.log) << c.members;
  }
  EXPECT_EQ(inbox(), "");
}

}  // namespace
}  // namespace mcp
