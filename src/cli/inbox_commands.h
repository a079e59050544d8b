// The commands that look at the inbox and steer the server: status, list,
// init, and the four switches that create or remove the marker files the
// server reads on every call.
#pragma once

#include "cli/output.h"

namespace cli {

// Each prints what it did, or returns the failure to report.
Status showStatus(bool json, const Output& output);
Status listNotes(bool json, const Output& output);
Status initSharedDirectory(const Output& output);

enum class Switch { kPause, kResume, kDisable, kEnable };
Status flipSwitch(Switch which, const Output& output);

}  // namespace cli
