// The outside facilities the server's layers are handed instead of reaching
// for them, so that tests can hand in their own: the diagnostic log, the
// wall clock and the lookup of the directory shared with the notes app.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes one diagnostic message.
using Log = std::function<void(std::string_view message)>;
// The current wall-clock time.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
// The shared directory, looked up afresh on every call, or nothing.
using ContainerLookup = std::function<std::optional<std::string>()>;

}  // namespace platform
