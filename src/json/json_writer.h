// JSONWriter: builds the compact JSON text of everything the server sends and
// stores. Strings are escaped the way clients and the notes app expect: the
// solidus as \/, control characters as short or \u00XX escapes, every other
// character as its own UTF-8 bytes. Callers write object members in
// ascending key order; debug builds check that they do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Appends `text` as a quoted, escaped JSON string.
void appendJSONString(std::string& out, std::string_view text);

class JSONWriter {
 public:
  JSONWriter& beginObject();
  JSONWriter& endObject();
  JSONWriter& beginArray();
  JSONWriter& endArray();

  // Starts the next member of the open object; its value follows.
  JSONWriter& key(std::string_view name);

  JSONWriter& string(std::string_view text);
  JSONWriter& integer(int64_t number);
  JSONWriter& boolean(bool value);
  JSONWriter& null();
  // A value that is already JSON text.
  JSONWriter& raw(std::string_view json);

  // Makes room for `bytes` of text in all, so that writing them does not
  // move what was written.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool first = true;
    std::string lastKey;  // checked by debug builds for ascending order
  };
  void beforeValue();

  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace json
