#include "json/json_writer.h"

#include <gtest/gtest.h>

namespace json {
namespace {

TEST(JSONWriter, EscapesStringsTheWayClientsExpect) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a/b", "\"a\\/b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},  // U+2028 stays raw
      {"Settings \xE2\x86\x92 MCP", "\"Settings \xE2\x86\x92 MCP\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    appendJSONString(out, text);
    EXPECT_EQ(out, json);
  }
}

// Long runs of plain text are scanned several bytes at a time: a byte to
// escape must be found wherever it falls in such a run, and bytes next to the
// edges of the escaped range must stay raw.
TEST(JSONWriter, EscapesAByteAtAnyPlaceInALongText) {
  const std::pair<char, std::string> cases[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"},  {'\n', "\\n"},
      {'\0', "\\u0000"}, {'\x1f', "\\u001f"}, {' ', " "},   {'!', "!"},
      {'.', "."},     {'0', "0"},      {']', "]"},    {'\x7f', "\x7f"},
      {'\x80', "\x80"}, {'\xdc', "\xdc"}, {'\xaf', "\xaf"},
  };
  for (const auto& [byte, escaped] : cases) {
    for (size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = byte;
      std::string out, expected = "\"";
      appendJSONString(out, text);
      expected.append(at, 'a').append(escaped).append(19 - at, 'a').push_back('"');
      EXPECT_EQ(out, expected) << "byte " << int(static_cast<unsigned char>(byte)) << " at " << at;
    }
  }
}

TEST(JSONWriter, WritesCompactNestedValues) {
  JSONWriter out;
  out.beginObject().key("a").beginArray().integer(-3).boolean(false).null().string("x").endArray();
  out.key("b").beginObject().endObject().key("c").raw("{\"r\":1}").endObject();
  EXPECT_EQ(out.text(), R"({"a":[-3,false,null,"x"],"b":{},"c":{"r":1}})");
}

}  // namespace
}  // namespace json
