// InboxRow: one captured note as the notes app reads it, one JSON line of
// inbox-pending.jsonl.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace store {

struct InboxRow {
  std::string ts;     // YYYY-MM-DDTHH:MM:SSZ, UTC, whole seconds
  std::string rowId;  // random (v4) UUID, upper-case hexadecimal
  std::string tool;   // always "appendToInbox"
  std::string content;
  std::optional<std::string> title;  // no member at all when absent
  std::string clientName;
  std::string clientVersion;
  std::string status;  // "ok" or "paused_by_user"
};

// The row as one compact JSON object, without the LF: snake_case keys in
// ascending order, every value a string escaped as all of the server's JSON
// (solidus as \/, raw UTF-8).
std::string encodeRow(const InboxRow& row);

// The row's time stamp: the UTC time in whole seconds (fractions dropped),
// as YYYY-MM-DDTHH:MM:SSZ. Nothing when the time cannot be written so (a
// year outside 0000 to 9999).
std::optional<std::string> formatRowTimestamp(std::chrono::system_clock::time_point time);

// A new random (version 4) UUID in its canonical 36-character upper-case form.
std::string newRowId();

}  // namespace store
