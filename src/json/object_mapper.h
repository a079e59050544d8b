// ObjectMapper: reads the members of a JSON object into a record, for the
// fromJSON(JSONValue&&, T&) -> bool functions of every read record. A member
// that is missing or null counts as absent: it fails a required field and
// leaves an optional one empty. Members the record does not name are ignored.
// Reading takes the value apart: strings and nested values are moved into the
// record, never copied, since a note's text can be megabytes long. Also holds
// retypeJSONValue, which reads a value as a record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_value.h"

namespace json {

inline bool fromJSON(JSONValue&& value, std::string& out) {
  std::string* text = value.asString();
  if (text) out = std::move(*text);
  return text != nullptr;
}

inline bool fromJSON(JSONValue&& value, JSONValue& out) {
  out = std::move(value);
  return true;
}

class ObjectMapper {
 public:
  explicit ObjectMapper(JSONValue&& value) : object_(value.asObject() ? &value : nullptr) {}

  // False when the value was not an object.
  explicit operator bool() const { return object_ != nullptr; }

  template <class T>
  bool map(std::string_view key, T& out) const {
    JSONValue* member = object_->get(key);
    return member && !member->isNull() && fromJSON(std::move(*member), out);
  }

  template <class T>
  bool map(std::string_view key, std::optional<T>& out) const {
    JSONValue* member = object_->get(key);
    if (!member || member->isNull()) {
      out.reset();
      return true;
    }
    return fromJSON(std::move(*member), out.emplace());
  }

 private:
  JSONValue* object_;
};

// Reads `value` as the record T, or nothing, without saying why.
template <class T>
std::optional<T> retypeJSONValue(JSONValue&& value) {
  T record;
  if (!fromJSON(std::move(value), record)) return std::nullopt;
  return record;
}

}  // namespace json
