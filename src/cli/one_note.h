// One pending note at a time, named by the start of its row id as `list`
// shows it: `show` prints it, `rm` takes it out of the inbox.
#pragma once

#include <string_view>

#include "cli/output.h"

namespace cli {

// A failure too when no row, or more than one, has a row id that begins
// with `idPrefix`.
Status showNote(std::string_view idPrefix, bool json, const Output& output);
Status removeNote(std::string_view idPrefix, const Output& output);

}  // namespace cli
