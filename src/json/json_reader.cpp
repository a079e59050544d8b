#include "json/json_reader.h"

#include <simdjson.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace json {

struct JSONReader::Parser {
  simdjson::dom::parser dom;
};

namespace {
constexpr size_t kRetainedCapacity = 64 * 1024;
}  // namespace

JSONReader::JSONReader() : parser_(std::make_unique<Parser>()) {}
JSONReader::~JSONReader() = default;

namespace {

// -2^63 and 2^63 are exact doubles; every integral double in [-2^63, 2^63)
// converts to int64 without loss.
constexpr double kInt64Lower = -9223372036854775808.0;
constexpr double kInt64UpperExclusive = 9223372036854775808.0;

JSONValue fromNumber(double d) {
  if (std::isfinite(d) && d >= kInt64Lower && d < kInt64UpperExclusive && std::trunc(d) == d)
    return JSONValue(static_cast<int64_t>(d));
  return JSONValue(d);
}

// The value of `element`. `spare` is storage already in memory that a long
// string may take over instead of allocating (and page-faulting in) its own.
JSONValue convert(simdjson::dom::element element, std::string& spare) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::NULL_VALUE:
      return JSONValue(nullptr);
    case Type::BOOL:
      return JSONValue(bool(element.get_bool().value_unsafe()));
    case Type::INT64:
      return JSONValue(int64_t(element.get_int64().value_unsafe()));
    case Type::UINT64:  // only above INT64_MAX: not an Int
      return JSONValue(static_cast<double>(element.get_uint64().value_unsafe()));
    case Type::DOUBLE:
      return fromNumber(element.get_double().value_unsafe());
    case Type::STRING: {
      const std::string_view text = element.get_string().value_unsafe();
      if (text.size() <= kRetainedCapacity || text.size() > spare.capacity()) return JSONValue(std::string(text));
      std::string reused = std::exchange(spare, std::string());
      reused.assign(text);
      return JSONValue(std::move(reused));
    }
    case Type::ARRAY: {
      // Held by value: iterating the temporary result directly would dangle.
      const simdjson::dom::array array = element.get_array().value_unsafe();
      JSONArray items;
      items.reserve(array.size());
      for (simdjson::dom::element item : array)
        items.push_back(convert(item, spare));
      return JSONValue(std::move(items));
    }
    case Type::OBJECT: {
      const simdjson::dom::object object = element.get_object().value_unsafe();
      JSONObject members;
      members.reserve(object.size());
      for (simdjson::dom::key_value_pair member : object)
        members.emplace_back(std::string(member.key), convert(member.value, spare));
      return JSONValue(std::move(members));
    }
  }
  return JSONValue(nullptr);
}

}  // namespace

std::optional<JSONValue> JSONReader::read(std::string_view text) {
  std::string padded(text);
  return read(padded);
}

std::optional<JSONValue> JSONReader::read(std::string& text) {
  // The parser loads whole blocks from past the end of its input. The
  // padding goes into the string's own storage, zeroed and outside its value,
  // so the parser needs no padded copy of its own (realloc_if_needed false).
  const size_t size = text.size();
  text.append(simdjson::SIMDJSON_PADDING, '\0');
  text.resize(size);
  simdjson::dom::element root;
  const bool parsed = parser_->dom.parse(text.data(), size, false).get(root) == simdjson::SUCCESS;
  // The parsed document no longer refers to the text. A large text's storage
  // is taken from it: a long string in it, never longer than the text it was
  // written in, is copied into that storage rather than into fresh memory, so
  // a long note is neither held three times over nor paged in once more.
  std::string spare;
  if (text.capacity() > kRetainedCapacity) spare.swap(text);
  std::optional<JSONValue> value;
  if (parsed) value = convert(root, spare);
  // The parser's buffers grow to the largest text read and stay: keep them
  // for ordinary requests, but do not let one large note pin several times
  // its size for the rest of the session.
  if (parser_->dom.capacity() > kRetainedCapacity) parser_->dom = simdjson::dom::parser();
  return value;
}

}  // namespace json
