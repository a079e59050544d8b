// The process entry: print the help or the version when asked; otherwise
// announce the start, watch the parent and the termination signals, serve
// stdin until it ends, announce the end. Every path ends with status 0.
#pragma once

#include <string>
#include <vector>

namespace app {

// `arguments` without the program name.
int runServer(const std::vector<std::string>& arguments);

}  // namespace app
