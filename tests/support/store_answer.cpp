#include "support/store_answer.h"

#include <variant>

#include "inbox/tool_errors.h"

namespace testing_support {

std::string describe(const store::AppendResult& result) {
  if (const auto* ts = std::get_if<std::string>(&result)) return "ok " + *ts;
  const jsonrpc::RPCError error = inbox::errors::storeFailed(std::get<store::StoreFailure>(result)).error;
  return std::to_string(error.code) + " " + error.message;
}

}  // namespace testing_support
