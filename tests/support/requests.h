// The JSON-RPC lines the process tests send a server and the error answers
// they expect back, built in one place.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// An initialize request from client `name` `version`, with its LF.
std::string initializeLine(std::string_view name, std::string_view version, int id = 0);

// A tools/call of append_to_inbox with `arguments` (a JSON object), with its LF.
std::string saveCall(int id, std::string_view arguments);

// The error answer the server writes for request `id`, without its LF;
// `message` is the text, escaped here as the server escapes it.
std::string errorAnswer(int id, int code, std::string_view message);

}  // namespace testing_support
