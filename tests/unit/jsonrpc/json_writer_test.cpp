/*
 * Compares exact output bytes: appendJSONString adds one quoted, escaped string to a caller's
 * buffer, and a JSONWriter chain builds a nested document that text() hands back, with commas and
 * colons put in by the writer.
 */
#include "jsonrpc/json_writer.h"

#include <gtest/gtest.h>

namespace jsonrpc {
namespace {

TEST(JSONWriter, EscapesStringsTheWayClientsExpect) {
  // The control-character case gives its length, 4, because its text begins with a NUL, where a
  // plain C string would end.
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

TEST(JSONWriter, WritesCompactNestedValues) {
  JSONWriter out;
  out.beginObject().key("a").beginArray().integer(-3).boolean(false).null().string("x").endArray();
  out.key("b").beginObject().endObject().key("c").raw("{\"r\":1}").endObject();
  EXPECT_EQ(out.text(), R"({"a":[-3,false,null,"x"],"b":{},"c":{"r":1}})");
}

}  // namespace
}  // namespace jsonrpc
