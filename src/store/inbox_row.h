// InboxRow: one captured note as the notes app reads it, one JSON line of
// inbox-pending.jsonl. The server encodes rows; the user's side (mirrow-inbox)
// decodes them again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace store {

// The values of a row's `tool` and `status` members.
inline constexpr std::string_view kRowTool = "appendToInbox";
inline constexpr std::string_view kStatusSaved = "ok";
inline constexpr std::string_view kStatusPausedByUser = "paused_by_user";  // an audit row

struct InboxRow {
  std::string ts;     // YYYY-MM-DDTHH:MM:SSZ, UTC, whole seconds
  std::string rowId;  // random (v4) UUID, upper-case hexadecimal
  std::string tool;   // always kRowTool
  std::string content;
  std::optional<std::string> title;  // no member at all when absent
  std::string clientName;
  std::string clientVersion;
  std::string status;  // kStatusSaved or kStatusPausedByUser
};

// The row as one compact JSON object, without the LF: snake_case keys in
// ascending order, every value a string escaped as all of the server's JSON
// (solidus as \/, raw UTF-8).
std::string encodeRow(const InboxRow& row);

// Reads a decoded row object; see decodeRow.
bool fromJSON(json::JSONValue&& value, InboxRow& out);

// The row that `line` (without its LF) holds, or nothing when it is not one:
// not valid UTF-8, not a JSON object, a required member missing or not a
// string, or a ts or row_id not of the form the server writes. Members a row
// does not have are ignored; a null title counts as absent.
std::optional<InboxRow> decodeRow(std::string_view line);

// Whether `text` has the form of a row's ts (YYYY-MM-DDTHH:MM:SSZ) and of a
// row id (a canonical UUID, either case).
bool isRowTimestamp(std::string_view text);
bool isRowId(std::string_view text);

// The row's time stamp: the UTC time in whole seconds (fractions dropped),
// as YYYY-MM-DDTHH:MM:SSZ. Nothing when the time cannot be written so (a
// year outside 0000 to 9999).
std::optional<std::string> formatRowTimestamp(std::chrono::system_clock::time_point time);

// A new random (version 4) UUID in its canonical 36-character upper-case form.
std::string newRowId();

}  // namespace store
