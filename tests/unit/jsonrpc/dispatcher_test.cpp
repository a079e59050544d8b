// The dispatcher's own guarantees, with handlers made for the test: params
// built by the handler's shape, and one answer per line even when memory
// runs out while a line is handled.
#include "jsonrpc/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>

#include "support/failing_allocations.h"

namespace jsonrpc {

using json::JSONShape;
using json::JSONValue;

namespace {

const JSONShape kNameOnly{{"name"}};

TEST(Dispatcher, RunningOutOfMemoryAnswersThatLineAndGoesOn) {
  std::vector<std::string> logged;
  enum Method : size_t { kHungry, kEcho, kMethodCount };
  const auto methodNumber = [](std::string_view name) {
    return name == "hungry" ? kHungry : name == "echo" ? kEcho : kUnknownMethod;
  };
  Dispatcher dispatcher(methodNumber, kMethodCount, [] { return true; }, [&](std::string_view m) { logged.emplace_back(m); });
  dispatcher.handle(kHungry, nullptr, [](std::optional<JSONValue>) -> Reply { throw std::bad_alloc(); });
  dispatcher.handle(kEcho, &kNameOnly, [](std::optional<JSONValue> params) -> Reply {
    const JSONValue* name = params ? params->get("name") : nullptr;
    return ResultJSON{std::string(name && name->asString() ? "\"" + *name->asString() + "\"" : "null")};
  });
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"jsonrpc":"2.0","id":9,"method":"hungry"})",
       R"({"error":{"code":-32600,"message":"invalid request: not enough memory for this message"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"hungry"})",
       R"({"error":{"code":-32600,"message":"invalid request: not enough memory for this message"},"id":null,"jsonrpc":"2.0"})"},
      // A notification stays unanswered, even for want of memory.
      {R"({"jsonrpc":"2.0","method":"hungry"})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"other":[1,2,3],"name":"n"}})",
       R"({"id":1,"jsonrpc":"2.0","result":"n"})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"echo","params":null})", R"({"id":2,"jsonrpc":"2.0","result":null})"},
  };
  for (const auto& [request, answer] : cases) {
    std::string line = request;
    EXPECT_EQ(dispatcher.answer(line), answer) << request;
  }
  EXPECT_THAT(logged, ::testing::ElementsAre("not enough memory for a message; answered with an error",
                                             "not enough memory for a message; answered with an error",
                                             "not enough memory for a notification; left unanswered"));
}

// Memory may run out at any allocation made while a line is answered: the
// answer is the request's own or the memory error, and either names the
// request, so that its sender can match it; the next line is answered as
// usual.
TEST(Dispatcher, WhicheverAllocationFailsTheAnswerNamesItsRequest) {
  enum Method : size_t { kEcho, kMethodCount };
  const auto methodNumber = [](std::string_view name) { return name == "echo" ? kEcho : kUnknownMethod; };
  const std::string answered = R"({"id":5,"jsonrpc":"2.0","result":"echoed"})";
  const std::string outOfMemory =
      R"({"error":{"code":-32600,"message":"invalid request: not enough memory for this message"},"id":5,"jsonrpc":"2.0"})";
  for (size_t succeeding = 0; succeeding < 16; ++succeeding) {
    Dispatcher dispatcher(methodNumber, kMethodCount, [] { return true; }, [](std::string_view) {});
    dispatcher.handle(kEcho, nullptr, [](std::optional<JSONValue>) -> Reply {
      return ResultJSON{std::string(R"("echoed")")};
    });
    std::string line = R"({"jsonrpc":"2.0","id":5,"method":"echo"})";
    std::optional<std::string_view> answer;
    {
      const testing_support::OneFailingAllocation failing(succeeding);
      answer = dispatcher.answer(line);
    }
    ASSERT_TRUE(answer);
    EXPECT_THAT(std::string(*answer), ::testing::AnyOf(answered, outOfMemory)) << "allocation " << succeeding << " failed";
    line = R"({"jsonrpc":"2.0","id":6,"method":"echo"})";
    EXPECT_EQ(dispatcher.answer(line), R"({"id":6,"jsonrpc":"2.0","result":"echoed"})") << succeeding;
  }
}

}  // namespace
}  // namespace jsonrpc
