// JSONValue: any JSON value as a tagged union, with accessors that never throw.
// Objects keep their members in the order read; a repeated key is looked up
// as its last occurrence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class JSONValue;
using JSONArray = std::vector<JSONValue>;
using JSONObject = std::vector<std::pair<std::string, JSONValue>>;

class JSONValue {
 public:
  JSONValue() : value_(nullptr) {}
  JSONValue(std::nullptr_t) : value_(nullptr) {}
  JSONValue(bool b) : value_(b) {}
  JSONValue(int64_t i) : value_(i) {}
  JSONValue(double d) : value_(d) {}
  JSONValue(std::string s) : value_(std::move(s)) {}
  JSONValue(const char* s) : value_(std::string(s)) {}
  JSONValue(JSONArray a) : value_(std::move(a)) {}
  JSONValue(JSONObject o) : value_(std::move(o)) {}

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }

  // Each returns nullptr unless the value is of that kind.
  const bool* asBool() const { return std::get_if<bool>(&value_); }
  const int64_t* asInt() const { return std::get_if<int64_t>(&value_); }
  const double* asDouble() const { return std::get_if<double>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const JSONArray* asArray() const { return std::get_if<JSONArray>(&value_); }
  const JSONObject* asObject() const { return std::get_if<JSONObject>(&value_); }
  // For moving a string out of a value that is being taken apart.
  std::string* asString() { return std::get_if<std::string>(&value_); }

  // The member `key` of an object, or nullptr when this is not an object or
  // has no such member.
  const JSONValue* get(std::string_view key) const;
  JSONValue* get(std::string_view key) {
    return const_cast<JSONValue*>(std::as_const(*this).get(key));
  }

  friend bool operator==(const JSONValue&, const JSONValue&) = default;

 private:
  std::variant<bool, int64_t, double, std::string, JSONArray, JSONObject, std::nullptr_t> value_;
};

}  // namespace json
