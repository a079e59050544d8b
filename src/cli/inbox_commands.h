// The commands that look at the inbox and steer the server: status, list,
// init, and the four switches that create or remove the marker files the
// server reads on every call.
#pragma once

#include "cli/output.h"

namespace cli {

// Each returns the exit status: 0 done, 1 failed (already reported).
int showStatus(bool json, const Output& output);
int listNotes(bool json, const Output& output);
int initSharedDirectory(const Output& output);

enum class Switch { kPause, kResume, kDisable, kEnable };
int flipSwitch(Switch which, const Output& output);

}  // namespace cli
