// JSONReader: reads one JSON text into a JSONValue with the server's number
// rules: a number that is exactly a signed 64-bit integer, whatever its form
// (1, 1.0, 1e0), is an Int; every other number is a Double.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace json {

class JSONReader {
 public:
  JSONReader();
  ~JSONReader();
  JSONReader(const JSONReader&) = delete;
  JSONReader& operator=(const JSONReader&) = delete;

  // Nothing when `text` is not exactly one JSON value (surrounding
  // whitespace aside). `text` must be valid UTF-8.
  std::optional<JSONValue> read(std::string_view text);
  // The same, without copying `text`: its storage grows by the padding the
  // parser reads past the end. A text held in more than 64 KiB is released
  // (left empty) once parsed; a shorter one keeps its value.
  std::optional<JSONValue> read(std::string& text);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;  // keeps its buffers between reads
};

}  // namespace json
