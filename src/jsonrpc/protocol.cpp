#include "jsonrpc/protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>

#include "json/flat_object.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "json/utf8.h"

namespace jsonrpc {

bool fromJSON(json::JSONValue&& value, JSONRPCID& id) {
  if (const int64_t* number = value.asInt()) {
    id = *number;
    return true;
  }
  if (std::string* text = value.asString()) {
    id = std::move(*text);
    return true;
  }
  return false;  // fractions, out-of-range integers, booleans, arrays, objects
}

namespace {

// The value of a member that must be a string, from its JSON text: a view
// of the text between the quotes when it holds no escape (as none in a line
// `withoutEscapes` does), else the string as read, kept in `unescaped`.
std::optional<std::string_view> stringFrom(std::string_view text, std::string& unescaped, bool withoutEscapes) {
  // The strings of an envelope are a few letters long: looked at here rather
  // than by a call to memchr.
  if (text.size() >= 2 && text.front() == '"' &&
      (withoutEscapes || std::none_of(text.begin() + 1, text.end() - 1, [](char c) { return c == '\\'; })))
    return text.substr(1, text.size() - 2);
  std::optional<json::JSONValue> value = json::JSONReader().read(text);
  std::string* string = value ? value->asString() : nullptr;
  if (!string) return std::nullopt;
  unescaped = std::move(*string);
  return unescaped;
}

// An id written as an integer that its digits settle (json/grammar.h), of
// at most 18 digits, which always fit 64 bits: nearly every id has a few.
// Any other id is read as JSON, which reads a longer integer to the same id.
bool integerId(std::string_view text, std::optional<JSONRPCID>& id) {
  const bool negative = text.starts_with('-');
  const std::string_view digits(text.data() + negative, text.size() - negative);
  if (digits.size() > 18 ||
      !json::integerSettledByDigits(digits.data(), static_cast<std::ptrdiff_t>(digits.size())))
    return false;
  int64_t magnitude = 0;
  for (const char digit : digits) {
    if (!json::isDigit(digit)) return false;
    magnitude = magnitude * 10 + (digit - '0');
  }
  id.emplace(std::in_place_type<int64_t>, negative ? -magnitude : magnitude);
  return true;
}

// The id from its JSON text, in a line read whole without failure: an
// integer of a few digits (what nearly every client sends) from its digits,
// a string without escapes as it stands, any other as read.
bool idFrom(std::string_view text, std::optional<JSONRPCID>& id, bool withoutEscapes) {
  if (integerId(text, id)) return true;
  if (text.starts_with('"')) {
    std::string unescaped;
    const std::optional<std::string_view> string = stringFrom(text, unescaped, withoutEscapes);
    if (string) id.emplace(std::in_place_type<std::string>, *string);
    return string.has_value();
  }
  std::optional<json::JSONValue> value = json::JSONReader().read(text);
  return value && fromJSON(std::move(*value), id.emplace());
}

}  // namespace

bool RequestReader::readAfresh(std::string& line, JSONRPCRequest& request, std::string_view& quickIdText) {
  quickIdText = {};
  struct Texts {
    std::optional<std::string_view> jsonrpc, id, method, params;
  } texts;
  // One reference captured, so that the whole reader's std::function holds
  // it without an allocation.
  const auto keep = [&texts](std::string_view key, std::string_view text) {
    switch (key.size()) {
      case 2: if (key == "id") texts.id = text; break;
      case 6: if (key == "method") texts.method = text; else if (key == "params") texts.params = text; break;
      case 7: if (key == "jsonrpc") texts.jsonrpc = text; break;
    }
  };
  // Nearly every line is an envelope that the flat pass reads: ASCII, which
  // needs no repair. Any other line has its ill-formed UTF-8 replaced before
  // it is read whole, and what the flat pass kept is dropped.
  const bool withoutEscapes = json::readFlatObject(line, keep);
  if (!withoutEscapes) {
    json::repairUTF8(line);
    texts = {};
    if (!json::JSONReader::readMemberTexts(line, keep)) return false;
  }
  const auto& [jsonrpc, id, method, params] = texts;
  // A member that is null counts as absent; a value of another kind than
  // its own makes the request unreadable.
  const auto given = [](const std::optional<std::string_view>& text) { return text && *text != "null"; };
  request.isNotification = !id;
  if (given(jsonrpc) && *jsonrpc == R"("2.0")") {
    request.isVersion2 = true;  // as every client writes it
  } else if (given(jsonrpc)) {
    std::string unescaped;
    const std::optional<std::string_view> version = stringFrom(*jsonrpc, unescaped, withoutEscapes);
    if (!version) return false;
    request.isVersion2 = *version == "2.0";
  }
  if (given(id) && !idFrom(*id, request.id, withoutEscapes)) return false;
  if (withoutEscapes && request.id && std::holds_alternative<int64_t>(*request.id)) quickIdText = *id;
  if (!given(method)) return false;
  std::string unescaped;
  const std::optional<std::string_view> methodName = stringFrom(*method, unescaped, withoutEscapes);
  if (!methodName) return false;
  if (methodName->data() == unescaped.data()) {
    request.unescapedMethod_ = std::move(unescaped);
  } else {
    request.methodText_ = *methodName;
  }
  request.params = params;
  return true;
}

bool RequestReader::read(std::string& line, JSONRPCRequest& request) {
  if (remembered_ && readRepeat(line, request)) return true;
  std::string_view idText;
  if (!readAfresh(line, request, idText)) return false;
  // Forgotten first, so that a remembered line is never half replaced; a line
  // there is no memory to keep is read in full when it comes again, and this
  // one is answered all the same.
  remembered_ = false;
  if (!idText.empty() && !request.params && line.size() <= kRememberedLineBytes) {
    try {
      remember(line, request, idText);
      remembered_ = true;
    } catch (const std::bad_alloc&) {
    }
  }
  return true;
}

namespace {

// Whether `size` bytes at `a` and at `b` are the same: the few dozen bytes
// of a line around its id, compared eight at a time, without a call.
bool sameBytes(const char* a, const char* b, size_t size) {
  if (size < sizeof(uint64_t)) return std::equal(a, a + size, b);
  const auto word = [](const char* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  // The last word may overlap the one before it.
  for (size_t at = 0; at + sizeof(uint64_t) < size; at += sizeof(uint64_t))
    if (word(a + at) != word(b + at)) return false;
  return word(a + size - sizeof(uint64_t)) == word(b + size - sizeof(uint64_t));
}

}  // namespace

bool RequestReader::readRepeat(const std::string& line, JSONRPCRequest& request) const {
  const size_t around = beforeId_.size() + afterId_.size();
  if (line.size() <= around || !sameBytes(line.data(), beforeId_.data(), beforeId_.size()) ||
      !sameBytes(line.data() + line.size() - afterId_.size(), afterId_.data(), afterId_.size()))
    return false;
  // What stands in the id's place is read there as an integer id is; the
  // remembered line goes on after it as it went on after that line's, with
  // neither a digit, a fraction nor an exponent.
  const std::string_view idText(line.data() + beforeId_.size(), line.size() - around);
  if (!integerId(idText, request.id)) return false;
  const char* const idEnd = idText.data() + idText.size();
  request.isVersion2 = isVersion2_;
  request.methodText_ = std::string_view((methodAfterId_ ? idEnd : line.data()) + methodOffset_, methodSize_);
  return true;
}

void RequestReader::remember(const std::string& line, const JSONRPCRequest& request, std::string_view idText) {
  const size_t idBegin = static_cast<size_t>(idText.data() - line.data()), idEnd = idBegin + idText.size();
  const size_t methodBegin = static_cast<size_t>(request.method().data() - line.data());
  beforeId_.assign(line, 0, idBegin);
  afterId_.assign(line, idEnd);
  isVersion2_ = request.isVersion2;
  methodAfterId_ = methodBegin >= idEnd;
  methodOffset_ = methodAfterId_ ? methodBegin - idEnd : methodBegin;
  methodSize_ = request.method().size();
}

namespace {

constexpr std::string_view kOpen = R"({"id":)", kBeforeResult = R"(,"jsonrpc":"2.0","result":)";

// Appends the id as JSON text; an absent id is written as null.
void appendId(std::string& text, const std::optional<JSONRPCID>& id) {
  if (!id) {
    text.append("null");
  } else if (const int64_t* number = std::get_if<int64_t>(&*id)) {
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), *number);
    text.append(digits, written.ptr);
  } else {
    json::appendJSONString(text, std::get<std::string>(*id));
  }
}

}  // namespace

void encodeSuccess(std::string& line, const std::optional<JSONRPCID>& id, std::string_view resultJSON) {
  // Every answer goes through here, most with a result of a kilobyte or more:
  // the envelope, whose keys need no escaping, is appended straight into one
  // string, rather than built member by member.
  line.clear();
  line.append(kOpen);
  appendId(line, id);
  line.append(kBeforeResult).append(resultJSON).push_back('}');
}

std::string encodeError(const std::optional<JSONRPCID>& id, const RPCError& error) {
  json::JSONWriter out;
  out.beginObject().key("error").beginObject();
  out.key("code").integer(error.code);
  if (!error.data.empty()) out.key("data").raw(error.data);
  out.key("message").string(error.message).endObject();
  std::string idText;
  appendId(idText, id);
  out.key("id").raw(idText);
  out.key("jsonrpc").string("2.0").endObject();
  return out.take();
}

UnchangingSuccess::UnchangingSuccess(std::string_view resultJSON) {
  line_.reserve(kIdRoom + kBeforeResult.size() + resultJSON.size() + 1);
  line_.append(kIdRoom, ' ').append(kBeforeResult).append(resultJSON).push_back('}');
}

std::string_view UnchangingSuccess::lineFor(const std::optional<JSONRPCID>& id) {
  const std::string_view rest = std::string_view(line_).substr(kIdRoom);
  char* const idEnd = line_.data() + kIdRoom;
  if (const int64_t* number = id ? std::get_if<int64_t>(&*id) : nullptr) {
    // The common id, its digits written straight into their place from the
    // last one back: at most 19 and a sign, which the room always holds.
    static_assert(kIdRoom >= kOpen.size() + 20);
    char* begin = idEnd;
    uint64_t magnitude = *number < 0 ? 0 - static_cast<uint64_t>(*number) : static_cast<uint64_t>(*number);
    // Two digits a step, as std::to_chars writes them.
    static constexpr auto kPairs = [] {
      std::array<char, 200> pairs{};
      for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
      }
      return pairs;
    }();
    for (; magnitude >= 100; magnitude /= 100) {
      begin -= 2;
      std::memcpy(begin, &kPairs[2 * (magnitude % 100)], 2);
    }
    if (magnitude >= 10) {
      begin -= 2;
      std::memcpy(begin, &kPairs[2 * magnitude], 2);
    } else {
      *--begin = static_cast<char>('0' + magnitude);
    }
    if (*number < 0) *--begin = '-';
    begin -= kOpen.size();
    kOpen.copy(begin, kOpen.size());
    return std::string_view(begin, static_cast<size_t>(idEnd - begin) + rest.size());
  }
  start_.clear();
  appendId(start_, id);
  const std::string_view start = start_;
  if (kOpen.size() + start.size() > kIdRoom) {
    encodeSuccess(longIdLine_, id, rest.substr(kBeforeResult.size(), rest.size() - kBeforeResult.size() - 1));
    return longIdLine_;
  }
  char* const begin = idEnd - kOpen.size() - start.size();
  kOpen.copy(begin, kOpen.size());
  start.copy(begin + kOpen.size(), start.size());
  return std::string_view(begin, kOpen.size() + start.size() + rest.size());
}

}  // namespace jsonrpc
