// InboxStore: the durable, locked append of one InboxRow line to
// inbox-pending.jsonl in the shared directory, which the notes app reads and
// drains under the same flock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "jsonrpc/errors.h"
#include "platform/shared_container.h"

namespace store {

using StoreFailure = jsonrpc::RPCError;
using AppendResult = std::variant<std::string /* the row's ts */, StoreFailure>;

// The file's name inside the shared directory.
inline constexpr std::string_view kInboxFileName = "inbox-pending.jsonl";

class InboxStore {
 public:
  using ContainerLookup = std::function<std::optional<std::string>()>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Log = std::function<void(std::string_view message)>;

  // `log` hears what an append mends or cannot do without failing: a torn
  // row cut from the end of the file, a directory that could not be flushed.
  explicit InboxStore(ContainerLookup locateContainer = platform::sharedContainer,
                      Clock now = std::chrono::system_clock::now, Log log = [](std::string_view) {});

  // Appends one row and flushes it to the medium before returning its ts.
  // A torn row at the end of the file (one without its LF, left by a writer
  // that died) is cut off first: under the lock it can never be a row that
  // was acknowledged.
  // `content` is moved into the row: pass it with std::move to spare a copy.
  // Keeps no state between calls: every call looks the directory up, opens,
  // locks, writes, flushes, unlocks and closes. Waits without limit while
  // another process holds the file's flock.
  AppendResult append(std::string content, const std::optional<std::string>& title,
                      std::string_view clientName, std::string_view clientVersion,
                      std::string_view status);

 private:
  ContainerLookup locateContainer_;
  Clock now_;
  Log log_;
};

}  // namespace store
