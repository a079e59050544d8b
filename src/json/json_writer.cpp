/*
 * Appends JSON text to one string as calls arrive, so nothing is kept as a tree. A stack of
 * levels, one for each open object or array, remembers whether a comma is due. Value methods
 * settle the comma through beforeValue(), while key() writes its own and sets afterKey_ so that
 * the value after it adds none.
 */
#include "json/json_writer.h"

#include <cassert>

#include "json/byte_scan.h"

namespace json {

void appendJSONString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  // Plain runs are copied whole between escapes; a search that reaches text.size() copies the tail
  // and ends the loop.
  for (size_t plainStart = 0;;) {
    const size_t i = findControlOr<'"', '\\', '/'>(text, plainStart);
    out.append(text, plainStart, i - plainStart);
    if (i == text.size()) break;
    plainStart = i + 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.push_back('"');
}

// At the top level there is no separator, so levels_ may be empty here.
void JSONWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().first) out_.push_back(',');
  levels_.back().first = false;
}

JSONWriter& JSONWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  levels_.emplace_back();
  return *this;
}

// The enclosing level was marked as no longer first when this object began, so a following sibling
// gets its comma.
JSONWriter& JSONWriter::endObject() {
  assert(!levels_.empty() && !afterKey_);
  levels_.pop_back();
  out_.push_back('}');
  return *this;
}

JSONWriter& JSONWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  levels_.emplace_back();
  return *this;
}

JSONWriter& JSONWriter::endArray() {
  assert(!levels_.empty());
  levels_.pop_back();
  out_.push_back(']');
  return *this;
}

JSONWriter& JSONWriter::key(std::string_view name) {
  assert(!levels_.empty() && !afterKey_);
  Level& level = levels_.back();
  // Strictly ascending, so a duplicate key fails too.
  assert(level.first || level.lastKey < name);
#ifndef NDEBUG
  level.lastKey = name;
#endif
  if (!level.first) out_.push_back(',');
  level.first = false;
  appendJSONString(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JSONWriter& JSONWriter::string(std::string_view text) {
  beforeValue();
  appendJSONString(out_, text);
  return *this;
}

JSONWriter& JSONWriter::integer(int64_t number) {
  beforeValue();
  out_ += std::to_string(number);
  return *this;
}

JSONWriter& JSONWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JSONWriter& JSONWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

// The text goes in unchecked, so it must be one complete value.
JSONWriter& JSONWriter::raw(std::string_view json) {
  beforeValue();
  out_ += json;
  return *this;
}

}  // namespace json
