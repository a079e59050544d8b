#include "json/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/byte_scan.h"
#include "json/grammar.h"

namespace json {

namespace {

// Stands for "build everything" where a shape is expected.
const JSONShape kWhole{};

constexpr auto kPlainInString = plainStringBytes(256);

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Out>
void appendUTF8(Out& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Where an unescaped string goes: appended to a std::string, or written
// over the text it is read from, which is never ahead of the reading (an
// escape is never shorter than what it stands for).
class OverTheText {
 public:
  explicit OverTheText(char* to) : start_(to), to_(to) {}
  void append(const char* from, size_t length) {
    std::memmove(to_, from, length);
    to_ += length;
  }
  void push_back(char c) { *to_++ = c; }
  size_t size() const { return static_cast<size_t>(to_ - start_); }

 private:
  char* start_;
  char* to_;
};

// A strict recursive-descent reader over one text. Every value is checked
// whole; `out` (when not null) receives what the shape asks to be built.
// `shape` is &kWhole to build everything, null for a listed leaf, or the
// shape of a listed object.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  // `text` lies in `owner`: the first listed string of at least `longBytes`
  // is unescaped over the start of `owner` instead of copied; see finish().
  TextReader(std::string& owner, std::string_view text, size_t longBytes) : TextReader(text) {
    owner_ = &owner;
    longBytes_ = longBytes;
  }

  // After a document read without failure: the long string, if one was
  // unescaped over `owner`, becomes its value, and `owner` its storage.
  void finish() {
    if (!taken_) return;
    owner_->resize(takenLength_);
    *taken_ = JSONValue(std::move(*owner_));
    owner_->clear();
  }

  bool document(JSONValue* out, const JSONShape* shape) {
    skipSpace();
    if (!value(out, shape, 0)) return false;
    skipSpace();
    return p_ == end_;
  }

  // Hands each top-level member's key and value text to `onMember`, in a
  // text checked whole; false when it is unreadable or no object.
  bool memberTexts(const JSONReader::MemberText& onMember) {
    skipSpace();
    if (!consume('{')) return false;
    const bool read = members(/*keysMatter=*/true, [&](std::string_view key) {
      const char* start = p_;
      if (!value(nullptr, nullptr, 1)) return false;  // the depth of a member of the top-level object
      onMember(key, std::string_view(start, static_cast<size_t>(p_ - start)));
      return true;
    });
    if (!read) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  bool atEnd() const { return p_ == end_; }
  bool consume(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  void skipSpace() {
    // Most places have none: a byte above the space settles it.
    while (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ' && isSpace(*p_))
      ++p_;
  }

  bool value(JSONValue* out, const JSONShape* shape, int depth) {
    if (atEnd()) return false;
    switch (*p_) {
      case '{':
        return object(out, shape, depth + 1);
      case '[':
        return array(out, shape, depth + 1);
      case '"':
        ++p_;
        if (out) return stringValue(out, shape);
        {
          std::string_view checked;  // a string only checked
          return stringText(nullptr, checked);
        }
      case 't':
        return literal("true", out, JSONValue(true));
      case 'f':
        return literal("false", out, JSONValue(false));
      case 'n':
        return literal("null", out, JSONValue(nullptr));
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word, JSONValue* out, JSONValue meaning) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    if (out) *out = std::move(meaning);
    return true;
  }

  bool object(JSONValue* out, const JSONShape* shape, int depth) {
    if (depth > JSONReader::kMaxDepth) return false;
    ++p_;
    // Keys matter only where members are built; elsewhere they are checked.
    const bool keysMatter = out && shape;
    JSONObject members;
    // A shape's members are never more than it lists: none moves while the
    // object is read, so the long string's place stays where it is.
    if (keysMatter && shape != &kWhole) members.reserve(shape->members.size());
    if (!this->members(keysMatter, [&](std::string_view key) {
          return memberValue(members, key, keysMatter ? shape : nullptr, depth);
        }))
      return false;
    if (out) *out = JSONValue(std::move(members));
    return true;
  }

  // The members of an object whose '{' has been read, up to its '}': each
  // key is checked, and handed to `onMember` as it reads when `keysMatter`
  // (a view of the text, or of the key unescaped when it holds escapes);
  // `onMember` reads the value that follows.
  template <class OnMember>
  bool members(bool keysMatter, OnMember&& onMember) {
    std::string unescapedKey;
    std::string* const unescaped = keysMatter ? &unescapedKey : nullptr;
    skipSpace();
    if (consume('}')) return true;
    do {
      skipSpace();
      if (!consume('"')) return false;
      std::string_view key;
      if (!stringText(unescaped, key)) return false;
      skipSpace();
      if (!consume(':')) return false;
      skipSpace();
      if (!onMember(key)) return false;
      skipSpace();
    } while (consume(','));
    return consume('}');
  }

  // Reads a string (a key, or a value only checked) after its opening quote:
  // its plain bytes are passed over here, the rest read as any string is.
  // Sets `text` to what it reads as when it has no escape or `unescaped` is
  // given. A string without escapes is not copied.
  bool stringText(std::string* unescaped, std::string_view& text) {
    const char* run = p_;
    skipPlainBytes();
    if (p_ != end_ && *p_ == '"') {
      text = std::string_view(run, static_cast<size_t>(p_++ - run));
      return true;
    }
    if (!unescaped) return string(nullptr);
    unescaped->assign(run, static_cast<size_t>(p_ - run));
    if (!string(unescaped)) return false;
    text = *unescaped;
    return true;
  }

  // Reads one member's value into `members` as `shape` asks: every member
  // when building everything, a listed one (its last occurrence wins) when
  // building a shape, none otherwise.
  bool memberValue(JSONObject& members, std::string_view key, const JSONShape* shape, int depth) {
    if (shape == &kWhole) return value(&members.emplace_back(std::string(key), nullptr).second, &kWhole, depth);
    if (shape) {
      const auto listed = std::find_if(shape->members.begin(), shape->members.end(),
                                       [&](const JSONShape::Member& m) { return m.key == key; });
      if (listed != shape->members.end()) {
        auto slot = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
        JSONValue& target =
            slot != members.end() ? slot->second : members.emplace_back(std::string(key), nullptr).second;
        // A later member of the same name wins, and the earlier value goes
        // with whatever it held: the long string too.
        if (taken_ && holds(target, taken_)) taken_ = nullptr;
        return value(&target, listed->shape, depth);
      }
    }
    return value(nullptr, nullptr, depth);
  }

  // Whether `inside` is `value` or a value built within it.
  static bool holds(const JSONValue& value, const JSONValue* inside) {
    if (&value == inside) return true;
    if (const JSONObject* members = value.asObject())
      return std::any_of(members->begin(), members->end(), [&](const auto& m) { return holds(m.second, inside); });
    if (const JSONArray* elements = value.asArray())
      return std::any_of(elements->begin(), elements->end(), [&](const JSONValue& e) { return holds(e, inside); });
    return false;
  }

  bool array(JSONValue* out, const JSONShape* shape, int depth) {
    if (depth > JSONReader::kMaxDepth) return false;
    ++p_;
    const bool buildItems = out && shape == &kWhole;
    JSONArray items;
    skipSpace();
    if (!consume(']')) {
      do {
        skipSpace();
        if (!value(buildItems ? &items.emplace_back() : nullptr, &kWhole, depth)) return false;
        skipSpace();
      } while (consume(','));
      if (!consume(']')) return false;
    }
    if (out) *out = JSONValue(std::move(items));
    return true;
  }

  bool stringValue(JSONValue* out, const JSONShape* shape) {
    // A string where an object is expected is never read: it stands in empty.
    if (!out || (shape && shape != &kWhole)) {
      if (!string(nullptr)) return false;
      if (out) *out = JSONValue(std::string());
      return true;
    }
    const size_t mostBytes = static_cast<size_t>(closingQuote(p_) - p_);
    // A listed string as long as a large message (a note) is not copied out
    // of the text it is read from: that text is held already.
    if (owner_ && !taken_ && !shape && mostBytes >= longBytes_) {
      OverTheText over(owner_->data());
      if (!string(&over)) return false;
      *out = JSONValue(std::string());
      taken_ = out;
      takenLength_ = over.size();
      return true;
    }
    // Built in storage of its final size or a little more, never grown (a
    // note can be megabytes long): its text up to the closing quote is the
    // most it can take.
    std::string text;
    text.reserve(mostBytes);
    if (!string(&text)) return false;
    *out = JSONValue(std::move(text));
    return true;
  }

  // The closing quote of the string whose text starts at `from` (a quote
  // after an even run of backslashes), found without checking the text; the
  // end of the input when there is none.
  const char* closingQuote(const char* from) const {
    for (;;) {
      const void* quote = std::memchr(from, '"', static_cast<size_t>(end_ - from));
      if (!quote) return end_;
      const char* at = static_cast<const char*>(quote);
      const char* escapes = at;
      while (escapes > from && escapes[-1] == '\\') --escapes;
      if ((at - escapes) % 2 == 0) return at;
      from = at + 1;
    }
  }

  // Moves past the bytes of a string that stand for themselves, up to its
  // closing quote, an escape or a control character. One by one: the texts
  // only checked are short (keys, names, ids), where setting up wider steps
  // costs more than it saves.
  void skipPlainBytes() {
    while (p_ != end_ && kPlainInString[static_cast<unsigned char>(*p_)]) ++p_;
  }

  // Reads the rest of a string after its opening quote, unescaped into `out`
  // when given.
  bool string(std::string* out) { return string<std::string>(out); }
  template <class Out>
  bool string(Out* out) {
    for (;;) {
      const char* run = p_;
      // The closing quote, the escape character and the control characters,
      // which must be escaped, end a plain run.
      p_ += findControlOr<'"', '\\'>(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0);
      if (out) out->append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || p_ == end_) return false;  // a raw control character, or a cut escape
      const char escaped = *p_++;
      char plain;
      switch (escaped) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!codePoint(cp)) return false;
          if (out) appendUTF8(*out, cp);
          continue;
        }
        default:
          return false;
      }
      if (out) out->push_back(plain);
    }
  }

  bool hex4(uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(p_[i]);
      if (digit < 0) return false;
      unit = unit << 4 | static_cast<uint32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  // The character of a \u escape (after the u): a surrogate only as a high
  // one directly followed by an escaped low one.
  bool codePoint(uint32_t& cp) {
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp < 0xD800 || cp > 0xDBFF) return true;
    uint32_t low;
    if (!consume('\\') || !consume('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    return true;
  }

  bool number(JSONValue* out) {
    if (!out) {
      // An integer only checked (an id, a count) is settled by its digits:
      // one zero, or no leading zero and too few digits to leave a
      // double's range.
      const char* digits = p_ + (p_ != end_ && *p_ == '-' ? 1 : 0);
      const char* after = digits;
      while (after != end_ && isDigit(*after)) ++after;
      const auto count = after - digits;
      if ((after == end_ || !startsFractionOrExponent(*after)) && integerSettledByDigits(digits, count)) {
        p_ = after;
        return true;
      }
    }
    const char* start = p_;
    const bool negative = consume('-');
    const char* intStart = p_;
    if (atEnd() || !isDigit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    const char* intEnd = p_;
    const char *fracStart = p_, *fracEnd = p_;
    if (consume('.')) {
      fracStart = p_;
      if (atEnd() || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
      fracEnd = p_;
    }
    // Far beyond any exponent that matters, and far from overflowing below.
    constexpr int64_t kExponentCap = int64_t{1} << 40;
    int64_t exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      bool negativeExponent = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negativeExponent = *p_++ == '-';
      if (atEnd() || !isDigit(*p_)) return false;
      for (; p_ != end_ && isDigit(*p_); ++p_)
        if (exponent < kExponentCap) exponent = exponent * 10 + (*p_ - '0');
      if (negativeExponent) exponent = -exponent;
    }
    return classify(out, negative, {intStart, intEnd}, {fracStart, fracEnd}, exponent,
                    std::string_view(start, static_cast<size_t>(p_ - start)));
  }

  // Decides from the digits whether the number is exactly a signed 64-bit
  // integer, and whether it is within the range of a double.
  static bool classify(JSONValue* out, bool negative, std::pair<const char*, const char*> integer,
                       std::pair<const char*, const char*> fraction, int64_t exponent, std::string_view text) {
    const int64_t intLength = integer.second - integer.first;
    const int64_t length = intLength + (fraction.second - fraction.first);
    const auto digit = [&](int64_t i) {
      return i < intLength ? integer.first[i] - '0' : fraction.first[i - intLength] - '0';
    };
    int64_t lead = 0, last = length - 1;
    while (lead < length && digit(lead) == 0) ++lead;
    if (lead == length) {  // zero, whatever its sign or exponent
      if (out) *out = JSONValue(int64_t{0});
      return true;
    }
    // The powers of ten of the first and last digits that are not zero.
    const int64_t leadPower = intLength - 1 - lead + exponent;
    constexpr int64_t kLargestDoublePower = 308;  // DBL_MAX is about 1.8e308
    if (leadPower > kLargestDoublePower) return false;
    // A number only checked is readable when it is within a double's range.
    if (!out && leadPower < kLargestDoublePower) return true;
    while (digit(last) == 0) --last;
    const int64_t lastPower = intLength - 1 - last + exponent;
    // 19 digits at most, so the value fits an unsigned 64-bit integer.
    if (lastPower >= 0 && leadPower <= 18) {
      uint64_t magnitude = 0;
      for (int64_t i = lead; i <= last; ++i) magnitude = magnitude * 10 + static_cast<uint64_t>(digit(i));
      for (int64_t i = 0; i < lastPower; ++i) magnitude *= 10;
      constexpr uint64_t kInt64Max = static_cast<uint64_t>(INT64_MAX);
      if (magnitude <= kInt64Max || (negative && magnitude == kInt64Max + 1)) {
        if (out) *out = JSONValue(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
        return true;
      }
    }
    const double number = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(number)) return false;
    if (out) *out = JSONValue(number);
    return true;
  }

  const char* p_;
  const char* const end_;
  std::string* owner_ = nullptr;
  size_t longBytes_ = 0;
  JSONValue* taken_ = nullptr;  // the long string's place, while its text is in owner_
  size_t takenLength_ = 0;
};

}  // namespace

std::optional<JSONValue> JSONReader::read(std::string_view text) const {
  JSONValue value;
  if (!TextReader(text).document(&value, &kWhole)) return std::nullopt;
  return value;
}

std::optional<JSONValue> JSONReader::read(std::string_view text, const JSONShape& shape) const {
  JSONValue value;
  if (!TextReader(text).document(&value, &shape)) return std::nullopt;
  return value;
}

std::optional<JSONValue> JSONReader::read(std::string& owner, std::string_view text, const JSONShape& shape,
                                          size_t longBytes) const {
  JSONValue value;
  TextReader reader(owner, text, longBytes);
  if (!reader.document(&value, &shape)) return std::nullopt;
  reader.finish();
  return value;
}

bool JSONReader::readMemberTexts(std::string_view text, const MemberText& onMember) {
  return TextReader(text).memberTexts(onMember);
}

}  // namespace json
