// The inbox store's answer to one append as the host hears it, as one line
// of text that tests (and the store_append helper) compare.
#pragma once

#include <string>

#include "store/inbox_store.h"

namespace testing_support {

// "ok" and the ts, or the code and message the host hears for the failure.
std::string describe(const store::AppendResult& result);

}  // namespace testing_support
