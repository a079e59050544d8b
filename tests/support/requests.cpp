/*
 * Builds JSON-RPC lines by joining text, so key order and spacing are fixed and answers can be
 * compared as strings.
 */
#include "support/requests.h"

namespace testing_support {

std::string initializeLine(std::string_view name, std::string_view version, int id) {
  std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"initialize","params":{"clientInfo":{"name":")";
  // Name and version go in unescaped, so they must already be valid inside a JSON string.
  line.append(name).append(R"(","version":")").append(version).append("\"}}}\n");
  return line;
}

std::string saveCall(int id, std::string_view arguments) {
  std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"tools/call","params":{"name":"append_to_inbox","arguments":)";
  line.append(arguments).append("}}\n");
  return line;
}

std::string errorAnswer(int id, int code, std::string_view message) {
  std::string line = R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")";
  // Escaped as the server writes it: quote, backslash and solidus.
  for (const char c : message) {
    // The message a/b becomes a\/b; other characters, control characters included, are copied as
    // they are.
    if (c == '"' || c == '\\' || c == '/') line.push_back('\\');
    line.push_back(c);
  }
  line.append(R"("},"id":)").append(std::to_string(id)).append(R"(,"jsonrpc":"2.0"})");
  return line;
}

}  // namespace testing_support
