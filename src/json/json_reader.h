// JSONReader: reads one JSON text with the server's number rules: a number
// that is exactly a signed 64-bit integer, whatever its form (1, 1.0, 1e0),
// is an Int, decided from its digits (never from a rounded double); every
// other finite number is a Double; a number beyond the range of a double
// makes the text unreadable. A JSONShape lets a reader build only the members
// that will be read: the rest of the text is checked just as strictly, but
// costs no memory.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace json {

// The members of an object that are built. A member listed without a shape
// of its own is built as it is when it is a string, number, boolean or null;
// a member listed with a shape is read by that shape when it is an object.
// Any other value in a listed place stands in as an empty value of its kind
// (an array, object or string with nothing in it), which no record accepts
// where it wants something else. Members not listed are checked and left out.
struct JSONShape {
  struct Member {
    std::string_view key;
    const JSONShape* shape = nullptr;
  };
  JSONShape(std::initializer_list<Member> listed) : members(listed) {}

  std::vector<Member> members;
};

class JSONReader {
 public:
  // Nesting deeper than this makes a text unreadable.
  static constexpr int kMaxDepth = 1024;

  // Nothing when `text` is not exactly one JSON value (surrounding
  // whitespace aside). `text` must be valid UTF-8. The first form builds the
  // whole value, the second what `shape` lists of the top-level object.
  std::optional<JSONValue> read(std::string_view text) const;
  std::optional<JSONValue> read(std::string_view text, const JSONShape& shape) const;
  // The second form, for a `text` that lies in `owner`: the first string of
  // at least `longBytes` that `shape` lists as a member is unescaped over
  // the start of `owner` and takes its storage, instead of a copy of its
  // own, so that a long note is not held twice. `owner` is then left empty;
  // after a read that failed, its text is undefined.
  std::optional<JSONValue> read(std::string& owner, std::string_view text, const JSONShape& shape,
                                size_t longBytes) const;

  // Reads `text` as strictly as read() does, building nothing, and hands
  // each top-level member's key (escapes undone) and value text to
  // `onMember`, in order, a repeated key each time. False when `text` is not
  // exactly one JSON object; `onMember` may have been called before.
  using MemberText = std::function<void(std::string_view key, std::string_view text)>;
  static bool readMemberTexts(std::string_view text, const MemberText& onMember);
};

}  // namespace json
