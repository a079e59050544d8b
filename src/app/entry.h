// The process entry: announce the start, watch the parent and the
// termination signals, serve stdin until it ends, announce the end. Every
// path ends with status 0.
#pragma once

namespace app {

int runServer();

}  // namespace app
