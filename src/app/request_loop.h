// The request loop: reads stdin line by line and writes each answer as one
// line on stdout, strictly one message at a time. It is the only writer of
// standard output.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

using LineAnswerer = std::function<std::optional<std::string>(std::string& line)>;

// Runs until `inputFd` ends or can no longer be read.
void runRequestLoop(int inputFd, int outputFd, const LineAnswerer& answer);

}  // namespace app
