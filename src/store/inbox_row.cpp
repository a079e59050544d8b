#include "store/inbox_row.h"

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "json/object_mapper.h"
#include "json/utf8.h"
#include "platform/random_uuid.h"
#include "platform/utc_time.h"

namespace store {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether every character of `text` matches its pattern character: '9' a
// digit, 'x' a hexadecimal digit, anything else itself.
bool matchesPattern(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool fits = pattern[i] == '9'   ? isDigit(text[i])
                      : pattern[i] == 'x' ? isHexDigit(text[i])
                                          : text[i] == pattern[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace

bool fromJSON(json::JSONValue&& value, InboxRow& out) {
  json::ObjectMapper members(std::move(value));
  return members && members.map("client_name", out.clientName) &&
         members.map("client_version", out.clientVersion) && members.map("content", out.content) &&
         members.map("row_id", out.rowId) && members.map("status", out.status) &&
         members.map("title", out.title) && members.map("tool", out.tool) && members.map("ts", out.ts);
}

bool isRowTimestamp(std::string_view text) { return matchesPattern(text, "9999-99-99T99:99:99Z"); }

bool isRowId(std::string_view text) { return matchesPattern(text, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"); }

std::optional<InboxRow> decodeRow(std::string_view line) {
  // The reader takes valid UTF-8 only; a line that is not is no row.
  if (!json::isValidUTF8(line)) return std::nullopt;
  std::optional<json::JSONValue> value = json::JSONReader().read(line);
  if (!value) return std::nullopt;
  std::optional<InboxRow> row = json::retypeJSONValue<InboxRow>(std::move(*value));
  if (!row || !isRowTimestamp(row->ts) || !isRowId(row->rowId)) return std::nullopt;
  return row;
}

std::string encodeRow(const InboxRow& row) {
  // Members in ascending order of their snake_case keys.
  json::JSONWriter out;
  // Room for every value, the keys and quotes, a few escapes, and the line
  // feed the store appends: a long note is then never copied as the row grows.
  out.reserve(row.clientName.size() + row.clientVersion.size() + row.content.size() + row.rowId.size() +
              row.status.size() + (row.title ? row.title->size() : 0) + row.tool.size() + row.ts.size() + 256);
  out.beginObject();
  out.key("client_name").string(row.clientName);
  out.key("client_version").string(row.clientVersion);
  out.key("content").string(row.content);
  out.key("row_id").string(row.rowId);
  out.key("status").string(row.status);
  if (row.title) out.key("title").string(*row.title);
  out.key("tool").string(row.tool);
  out.key("ts").string(row.ts);
  out.endObject();
  return out.take();
}

std::optional<std::string> formatRowTimestamp(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  const std::time_t whole = static_cast<std::time_t>(seconds);
  const std::optional<std::tm> calendar = platform::utcCalendarTime(whole);
  if (!calendar) return std::nullopt;
  const std::tm& utc = *calendar;
  if (utc.tm_year < -1900 || utc.tm_year > 9999 - 1900) return std::nullopt;
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  if (length != 20) return std::nullopt;
  return std::string(text, length);
}

std::string newRowId() { return platform::newRandomUuid(); }

}  // namespace store
