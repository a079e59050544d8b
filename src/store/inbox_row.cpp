#include "store/inbox_row.h"

#include <uuid/uuid.h>

#include <ctime>

#include "json/json_writer.h"

namespace store {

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
  std::tm utc{};
  if (::gmtime_r(&whole, &utc) == nullptr) return std::nullopt;
  if (utc.tm_year < -1900 || utc.tm_year > 9999 - 1900) return std::nullopt;
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  if (length != 20) return std::nullopt;
  return std::string(text, length);
}

std::string newRowId() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string(text, 36);
}

}  // namespace store
