// The words for a failure's error number, as both programs print them after
// the step that failed ("open: Permission denied"). On Windows an error that
// no errno value fits travels as a number of its own and is printed in the
// system's own words, never as a made-up "Input/output error".
#pragma once

#include <string>

namespace platform {

// strerror's text for an errno value; on Windows, for a Windows error that
// no errno value fits, the system's message for it (without its closing
// period).
std::string errorText(int error);

}  // namespace platform
