/*
 * Turns an append result into one comparable line; failures go through storeFailed, which supplies
 * the code and message.
 */
#include "support/store_answer.h"

#include "inbox/tool_errors.h"

namespace testing_support {

std::string describe(const store::AppendResult& result) {
  if (result) return "ok " + *result;
  const jsonrpc::RPCError error = inbox::errors::storeFailed(result.error()).error;
  return std::to_string(error.code) + " " + error.message;
}

}  // namespace testing_support
