#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "json/flat_object.h"

namespace json {
namespace {

// The texts of the last members "a" and "b" as the whole reader, or the
// flat pass, hands them out; nothing when it reads no object.
using Texts = std::array<std::optional<std::string_view>, 2>;
template <class Read>
std::optional<Texts> textsOfAAndB(Read read) {
  Texts texts;
  const bool readable = read([&](std::string_view key, std::string_view text) {
    if (key == "a") texts[0] = text;
    if (key == "b") texts[1] = text;
  });
  return readable ? std::optional<Texts>(texts) : std::nullopt;
}
std::optional<Texts> wholeTexts(std::string_view text) {
  return textsOfAAndB([&](const auto& onMember) { return JSONReader::readMemberTexts(text, onMember); });
}
std::optional<Texts> flatTexts(const std::string& text) {
  return textsOfAAndB([&](const auto& onMember) { return readFlatObject(text, onMember); });
}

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
      // Decided from the digits, never from a double that has rounded them.
      {"9007199254740993.0", JSONValue(int64_t{9007199254740993})},
      {"9223372036854775807.0", JSONValue(int64_t{9223372036854775807})},
      {"92233720368547758.07e2", JSONValue(int64_t{9223372036854775807})},
      {"-9223372036854775808e0", JSONValue(int64_t{-9223372036854775807 - 1})},
      {"4611686018427387904.5", JSONValue(4611686018427387904.5)},
      {"1.0000000000000000001", JSONValue(1.0)},
      {"1e-400", JSONValue(0.0)},
      {"0.000e999999999999999999", JSONValue(int64_t{0})},
      {"-9223372036854775809", JSONValue(-9223372036854775809.0)},
      {"123456789012345678901234567890", JSONValue(1.2345678901234568e29)},
      {"1.7976931348623157e308", JSONValue(1.7976931348623157e308)},
      {"\"\\ud83d\\ude00 \\u00e9\"", JSONValue("\xF0\x9F\x98\x80 \xC3\xA9")},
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
      {"1.7976931348623159e308", std::nullopt},
      {"-1e99999999999999999999", std::nullopt},
      {"01", std::nullopt},
      {"-", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1e+", std::nullopt},
      {"+1", std::nullopt},
      {"truex", std::nullopt},
      {"[1,]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"{1:2}", std::nullopt},
      {"\"\\ud800\"", std::nullopt},  // a lone surrogate, high or low
      {"\"\\udc00\"", std::nullopt},
      {"\"\\ud800\\u0041\"", std::nullopt},
      {"\"\\x\"", std::nullopt},
      {"\"\\u00\"", std::nullopt},
      {"\"a\x01\"", std::nullopt},  // a raw control character in a string
      {"\"open", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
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

// Long strings, each built in storage of its own size: every one must come
// out exactly, escapes undone, and the next read must be unaffected.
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

  std::string next = R"({"again":")" + second + R"("})";
  value = reader.read(next);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value->get("again"), JSONValue(second));
}

TEST(JSONReader, NestingIsLimited) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  JSONReader reader;
  EXPECT_TRUE(reader.read(nested(JSONReader::kMaxDepth)));
  EXPECT_FALSE(reader.read(nested(JSONReader::kMaxDepth + 1)));
}

const JSONShape kInner{{"keep"}};
const JSONShape kOuter{{"name"}, {"inner", &kInner}, {"leaf"}};

TEST(JSONReader, ShapeBuildsOnlyWhatItListsAndChecksEverything) {
  JSONReader reader;
  struct ShapeCase {
    const char* text;
    std::optional<JSONValue> expected;
  };
  const ShapeCase cases[] = {
      {R"({"name":"n","other":[1,2,{"x":"y"}],"inner":{"keep":1,"drop":"z"},"leaf":7})",
       JSONValue(JSONObject{{"name", "n"}, {"inner", JSONObject{{"keep", int64_t{1}}}}, {"leaf", int64_t{7}}})},
      // Listed places holding something else stand in empty.
      {R"({"name":[1,2],"inner":"text","leaf":{"a":1}})",
       JSONValue(JSONObject{{"name", JSONArray{}}, {"inner", ""}, {"leaf", JSONObject{}}})},
      // A repeated listed member: the last occurrence is the one kept.
      {R"({"name":"first","name":"last"})", JSONValue(JSONObject{{"name", "last"}})},
      // What is not built is still read strictly.
      {R"({"other":1e400})", std::nullopt},
      {R"({"other":[1,]})", std::nullopt},
      {R"({"other":"\ud800"})", std::nullopt},
      {R"({"inner":{"drop":01}})", std::nullopt},
      {R"([{"name":"n"}])", JSONValue(JSONArray{})},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(reader.read(c.text, kOuter), c.expected) << c.text;
}

// A long listed string read out of the line that holds it takes that line's
// storage: the value is what the copying read gives, the line is left empty
// only when it was taken, and what else the text holds is read as before.
TEST(JSONReader, ALongListedStringTakesTheStorageOfItsLine) {
  constexpr size_t kLong = 64;
  const std::string tail(kLong, 'x');
  struct TakeCase {
    std::string text;  // read from after its first 10 bytes, as params are read out of a line
    bool taken;
  };
  const TakeCase cases[] = {
      {R"(0123456789{"name":")" + tail + R"("})", true},
      // Every escape, each shorter than the text before it, unescaped over that text.
      {R"(0123456789{"name":"\n\"\\\/\b\f\r\t\u00e9\u20ac\ud83d\ude00)" + tail + R"(\u0000"})", true},
      {R"(0123456789{"leaf":1,"inner":{"keep":")" + tail + R"(","drop":"z"},"name":"after"})", true},
      // A later member of the same name wins, long or short.
      {R"(0123456789{"name":")" + tail + R"(","name":"short"})", false},
      {R"(0123456789{"name":")" + tail + R"(","leaf":"x","name":"y)" + tail + R"("})", true},
      // ... also when the earlier member held the long string inside it.
      {R"(0123456789{"inner":{"keep":")" + tail + R"("},"inner":{"keep":"short"}})", false},
      {R"(0123456789{"inner":{"keep":")" + tail + R"("},"inner":null})", false},
      // Not listed, or too short: copied, and the line stays as it was.
      {R"(0123456789{"other":")" + tail + R"(","name":"n"})", false},
      {R"(0123456789{"name":")" + std::string(kLong - 1, 'x') + R"("})", false},
      {R"(0123456789{"name":")" + tail + R"(","other":[1,]})", false},  // unreadable all the same
  };
  JSONReader reader;
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<JSONValue> copied = reader.read(std::string_view(c.text).substr(10), kOuter);
    std::string line = c.text;
    const std::optional<JSONValue> took = reader.read(line, std::string_view(line).substr(10), kOuter, kLong);
    EXPECT_EQ(took, copied);
    if (copied) {
      EXPECT_EQ(line.empty(), c.taken);
    }
  }
}

TEST(JSONReader, FindsTheTextsOfTheLastTopLevelMembersOfATextCheckedWhole) {
  struct MembersCase {
    std::string text;
    std::optional<Texts> expected;  // of "a" and "b"; nothing: unreadable
  };
  const MembersCase cases[] = {
      {R"( { "a" : [1, {"b":2}] , "b":"x\"}" ,"a": null } )", Texts{"null", R"("x\"}")"}},
      {R"({"a":{"b":[1,"]"]},"c":2})", Texts{R"({"b":[1,"]"]})", std::nullopt}},
      {R"({"c":{"a":1,"b":2}})", Texts{}},
      {"{}", Texts{}},
      {R"({"\u0061":1})", Texts{"1", std::nullopt}},  // a key is matched as it reads
      // Everything is read as strictly as read() reads it, members not asked for too.
      {R"({"a":1,"c":[1,]})", std::nullopt},
      {R"({"a":1,"c":1e400})", std::nullopt},
      {R"({"a":1} {"b":2})", std::nullopt},
      {R"({"a":1,})", std::nullopt},
      {"[1]", std::nullopt},
      {R"("a")", std::nullopt},
      {R"({"a":)" + std::string(JSONReader::kMaxDepth, '[') + std::string(JSONReader::kMaxDepth, ']') + "}",
       std::nullopt},
  };
  for (const MembersCase& c : cases) EXPECT_EQ(wholeTexts(c.text), c.expected) << c.text;
  // One level less deep is within the limit.
  EXPECT_TRUE(wholeTexts(R"({"a":)" + std::string(JSONReader::kMaxDepth - 1, '[') +
                         std::string(JSONReader::kMaxDepth - 1, ']') + "}"));
}

// Values only checked (members not listed, and every member for
// readMemberTexts) pass over plain bytes and short integers on quicker
// paths, and readFlatObject reads a flat object (ASCII strings without
// escapes, short integers, literals) in one pass of its own: each value, in
// every place of an object, is readable checked exactly when it is readable
// built, and its text is the value as written.
TEST(JSONReader, AValueOnlyCheckedIsReadableExactlyWhenItIsReadableBuilt) {
  const auto zerosAfter = [](char lead, size_t zeros) {
    std::string digits(zeros + 1, '0');
    digits[0] = lead;
    return digits;
  };
  const std::string values[] = {
      "0", "-0", "7", "-7", "01", "-01", "00", "-", "--1", "1.", ".5", "1.5", "1e5", "1E+5", "1e", "-1e-5",
      "123456789012345678", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
      zerosAfter('1', 298), zerosAfter('1', 299), zerosAfter('1', 308), zerosAfter('2', 308), "1e308", "2e308", "1e400", "0e400", "1x", "+1",
      R"("")", R"("plain")", R"("a\"b")", R"("\u00e9")", R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")",
      R"("\x")", R"("\u12")", "\"a\tb\"", "\"a\x1f\"", "\"cut", R"("\")", "\"caf\xC3\xA9\"",
      std::string("\"a\0b\"", 5), "true", "tru", "truex", "false", "null", "nul", "[1,2]", "[1,]", R"({"k":1})", R"({"k":1,})",
      "1 2", "\"a\" \"b\"", "", " ",
  };
  // Where a value stands: V is replaced by it.
  const std::string_view places[] = {
      R"({"a":V})", R"( { "a" : V } )", "{\t\"b\":\"x\",\r\n\"a\":V}", R"({"a":V,"b":null})",
      R"({"a":V,"a":V})", R"({"a":V,})", R"({"a":V}})", R"({"a":V} 1)", R"({"a" V})", R"({"a":V "b":1})",
      R"({"a":V,"b"})", R"({"\u0061":V})", R"({"a\"":1,"a":V})", "{\"a\x01\":1,\"a\":V}", R"({,"a":V})",
      // The text ends right after the value, or a NUL stands inside it.
      R"({"a":V)", std::string_view("{\"a\":V}\0", 8), std::string_view("{\"a\":V\0}", 8),
  };
  for (const std::string& value : values) {
    for (const std::string_view place : places) {
      const size_t at = place.find('V');
      std::string text(place);
      text.replace(at, 1, value);
      if (const size_t again = text.find('V', at + value.size()); again != std::string::npos) text.replace(again, 1, value);
      const std::optional<JSONValue> built = JSONReader().read(text);
      const std::optional<Texts> texts = wholeTexts(text);
      EXPECT_EQ(texts.has_value(), built && built->asObject()) << text;
      if (built && built->get("a")) {
        EXPECT_EQ((*texts)[0], std::optional<std::string_view>(value)) << text;
      }
      // The flat pass reads only what the whole reader reads, to the same
      // texts, and only a text of ASCII without escapes.
      if (const std::optional<Texts> flat = flatTexts(text)) {
        EXPECT_EQ(flat, texts) << text;
        EXPECT_EQ(text.find('\\'), std::string::npos) << text;
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << text;
      }
    }
    const bool built = JSONReader().read(value).has_value();
    EXPECT_EQ(JSONReader().read(R"({"b":)" + value + R"(,"a":1})", JSONShape{{"a"}}).has_value(), built) << value;
  }
  // What the flat pass takes and what it leaves to the whole reader.
  const std::pair<std::string, bool> flatOrNot[] = {
      {R"({"a":"plain"})", true},   {" { \"a\" : 7 } ", true},      {R"({"b":"x","a":null})", true},
      {"{\"a\":\"caf\xC3\xA9\"}", false}, {R"({"a":"\u0061"})", false}, {R"({"a":[1]})", false},
  };
  for (const auto& [text, flat] : flatOrNot) EXPECT_EQ(flatTexts(text).has_value(), flat) << text;
}

}  // namespace
}  // namespace json
