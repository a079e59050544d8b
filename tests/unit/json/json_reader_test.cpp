#include "json/json_reader.h"

#include <gtest/gtest.h>

namespace json {
namespace {

struct ReadCase {
  const char* text;
  std::optional<JSONValue> expected;
};

TEST(JSONReader, ReadsEachKindByTheServersNumberRules) {
  const ReadCase cases[] = {
      {"null", JSONValue(nullptr)},
      {"true", JSONValue(true)},
      {"0", JSONValue(int64_t(0))},
      {"1", JSONValue(int64_t(1))},
      {"1.0", JSONValue(int64_t(1))},
      {"1e0", JSONValue(int64_t(1))},
      {"-0.0", JSONValue(int64_t(0))},
      {"-3", JSONValue(int64_t(-3))},
      {"9223372036854775807", JSONValue(int64_t(9223372036854775807))},
      {"-9223372036854775808", JSONValue(int64_t(-9223372036854775807 - 1))},
      {"9223372036854775808", JSONValue(9223372036854775808.0)},
      {"2.5", JSONValue(2.5)},
      {"1e20", JSONValue(1e20)},
      {"\"x\"", JSONValue("x")},
      {"\"a\\/b\\u00e9\"", JSONValue("a/b\xC3\xA9")},
      {" [1, 1.0, 2.5, \"x\", true, null, {}] ",
       JSONValue(JSONArray{int64_t(1), int64_t(1), 2.5, "x", true, nullptr, JSONObject{}})},
      {"{\"a\":{\"b\":[]}}", JSONValue(JSONObject{{"a", JSONObject{{"b", JSONArray{}}}}})},
      // Not exactly one JSON value.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{} {}", std::nullopt},
      {"{", std::nullopt},
      {"nul", std::nullopt},
      {"1e400", std::nullopt},
      {"'x'", std::nullopt},
  };
  JSONReader reader;
  for (const ReadCase& c : cases) EXPECT_EQ(reader.read(c.text), c.expected) << c.text;
}

TEST(JSONReader, RepeatedKeyIsLookedUpAsItsLastOccurrence) {
  JSONReader reader;
  std::optional<JSONValue> value = reader.read(R"({"a":1,"a":"two"})");
  ASSERT_TRUE(value);
  ASSERT_NE(value->get("a"), nullptr);
  EXPECT_EQ(*value->get("a"), JSONValue("two"));
  EXPECT_EQ(value->get("b"), nullptr);
}

// A long line is read in its own storage, which its longest string then
// takes over: every string must still come out exactly, escapes undone, and
// the reader must read its next line as if nothing had happened.
TEST(JSONReader, ReadsSeveralLongStringsOutOfALongLineExactly) {
  std::string escapedFirst, first, second(300000, 'b');
  for (int i = 0; i < 20000; ++i) {
    escapedFirst += "q\\\"/\\n\\u00e9.";
    first += "q\"/\n\xC3\xA9.";
  }
  std::string line = R"({"first":")" + escapedFirst + R"(","n":[1,")" + second + R"("],"last":"z"})";
  JSONReader reader;
  std::optional<JSONValue> value = reader.read(line);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value->get("first"), JSONValue(first));
  EXPECT_EQ(*value->get("n"), JSONValue(JSONArray{JSONValue(int64_t{1}), JSONValue(second)}));
  EXPECT_EQ(*value->get("last"), JSONValue("z"));
  EXPECT_TRUE(line.empty()) << "a long line is released once parsed";

  std::string next = R"({"again":")" + second + R"("})";
  value = reader.read(next);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value->get("again"), JSONValue(second));
}

}  // namespace
}  // namespace json
