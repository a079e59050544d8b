/*
 * Pins the bytes of an encoded inbox row, what the decoder accepts and refuses, and the form of
 * the generated timestamp and row id. One fixed row, varied in content, title and status, goes
 * through the encoder, and its line is compared with one joined from constants that repeat the
 * same values, so the two must be changed together. The decoder gets the encoder's own output, a
 * row laid out differently, and damaged copies of a good line. The timestamp tests change TZ for
 * the whole process and put it back.
 */
#include "store/inbox_row.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace store {
namespace {

using std::chrono::system_clock;

// The fields are filled by position, so this list has to follow the order of InboxRow's members.
InboxRow row(std::string content, std::optional<std::string> title) {
  return InboxRow{"2024-03-05T07:08:09Z",
                  "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
                  "appendToInbox",
                  std::move(content),
                  std::move(title),
                  "Claude Desktop",
                  "0.9.2",
                  "ok"};
}

// The three pieces are cut so that the commas work out with or without a title: this one stops
// right before the content's value, and the next already ends in the comma that a title or "tool"
// needs before it.
constexpr char kHead[] = R"({"client_name":"Claude Desktop","client_version":"0.9.2","content":)";
constexpr char kRowIdAndStatus[] = R"("row_id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","status":"ok",)";
constexpr char kTail[] = R"("tool":"appendToInbox","ts":"2024-03-05T07:08:09Z"})";

// The expected line for a content and title, each given as its JSON string.
std::string expected(const std::string& contentJSON, const std::optional<std::string>& titleJSON) {
  std::string line = kHead + contentJSON + "," + kRowIdAndStatus;
  if (titleJSON) line += "\"title\":" + *titleJSON + ",";
  return line + kTail;
}

TEST(InboxRow, EncodesANoteOfTwoLinesExactly) {
  EXPECT_EQ(encodeRow(row("Review Q3/Q4 budget\nbefore Friday", std::nullopt)),
            expected(R"("Review Q3\/Q4 budget\nbefore Friday")", std::nullopt));
}

TEST(InboxRow, EncodesEveryKindOfTextByteForByte) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a/b", R"("a\/b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there", R"("tab\there")"},
      {"cr\rlf\n", R"("cr\rlf\n")"},
      {"\x01 and \x1f", R"("\u0001 and \u001f")"},
      {"del\x7f", "\"del\x7f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},               // é
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\"\xE6\x97\xA5\xE6\x9C\xAC\""},  // 日本
      {"\xF0\x9F\x93\x9D note", "\"\xF0\x9F\x93\x9D note\""},  // emoji
      {"</script>", R"("<\/script>")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // As content without a title, as content with a plain title, and as title.
    EXPECT_EQ(encodeRow(row(c.text, std::nullopt)), expected(c.json, std::nullopt));
    EXPECT_EQ(encodeRow(row(c.text, "T")), expected(c.json, R"("T")"));
    EXPECT_EQ(encodeRow(row("C", c.text)), expected(R"("C")", c.json));
  }
}

TEST(InboxRow, LeavesOutAnAbsentTitleAndKeepsTheOtherKeysInOrder) {
  const std::string without = encodeRow(row("x", std::nullopt));
  EXPECT_EQ(without.find("title"), std::string::npos);
  EXPECT_EQ(without.find("null"), std::string::npos);
  // Counting colons counts keys only as long as no value in row() but the timestamp holds one.
  EXPECT_EQ(std::count(without.begin(), without.end(), ':'), 7 + 2);  // 7 keys, 2 in ts
  const std::string with = encodeRow(row("x", "y"));
  const char* keys[] = {"client_name", "client_version", "content", "row_id",
                        "status",      "title",          "tool",    "ts"};
  size_t at = 0;
  for (const char* key : keys) {
    // Each search starts after the previous key, so a key that is written too early is not found
    // and the order is checked along with the presence.
    size_t found = with.find(std::string("\"") + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found + 1;
  }
  // An empty title is still a title (the handler never passes one, but the
  // encoder does not turn it into an absence).
  EXPECT_NE(encodeRow(row("x", "")).find(R"("title":"")"), std::string::npos);
}

TEST(InboxRow, WritesNoLineBreakOfItsOwn) {
  const std::string line = encodeRow(row("one\ntwo\r\nthree", "t\ni"));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
}

// Rows read back as the user's side reads them.
bool sameRow(const InboxRow& a, const InboxRow& b) {
  // A member added to InboxRow must be added here as well, or the round trip will not notice its
  // loss. Titles are compared as optionals, so an absent one differs from an empty one.
  return a.ts == b.ts && a.rowId == b.rowId && a.tool == b.tool && a.content == b.content && a.title == b.title &&
         a.clientName == b.clientName && a.clientVersion == b.clientVersion && a.status == b.status;
}

TEST(DecodeRow, ReadsBackWhatTheEncoderWrote) {
  const InboxRow rows[] = {
      row("Review Q3/Q4 budget\nbefore Friday", std::nullopt),
      row("say \"hi\" \\ \t\r\n \x01 caf\xC3\xA9 \xF0\x9F\x93\x9D", "a/b \xE6\x97\xA5"),
      row("x", ""),
  };
  // Taken by copy because the status is overwritten for each pass while the array is const.
  for (InboxRow expectedRow : rows) {
    for (const char* status : {"ok", "paused_by_user"}) {
      expectedRow.status = status;
      const std::optional<InboxRow> decoded = decodeRow(encodeRow(expectedRow));
      ASSERT_TRUE(decoded) << encodeRow(expectedRow);
      EXPECT_TRUE(sameRow(*decoded, expectedRow)) << encodeRow(expectedRow);
    }
  }
}

TEST(DecodeRow, TakesRowsOfOtherWritersAsLongAsTheyAreRows) {
  // Members in any order, unknown members, a null title, lower-case row ids.
  const std::optional<InboxRow> decoded = decodeRow(
      R"({"ts":"2024-03-05T07:08:09Z","status":"ok","extra":[1,{"a":null}],"title":null,"tool":"appendToInbox",)"
      R"("row_id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9","content":"c","client_version":"1","client_name":"n"})");
  ASSERT_TRUE(decoded);
  // A null title reads the same as one left out, and the row id below keeps its lower case instead
  // of being normalised.
  EXPECT_EQ(decoded->title, std::nullopt);
  EXPECT_EQ(decoded->rowId, "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
}

TEST(DecodeRow, RefusesWhatIsNoRow) {
  const std::string good = encodeRow(row("c", "t"));
  // Changes the first occurrence only. The text to replace must occur in the good line: otherwise
  // find gives npos and replace throws std::out_of_range.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string line = good;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  // From the torn line on, each case differs from the good line in one place, so its refusal can
  // be put down to that. In the last one 0xC3 opens a two-byte sequence, but 0x28 is no
  // continuation byte.
  const std::string cases[] = {
      "",
      "garbage",
      "[]",
      "\"a string\"",
      good.substr(0, good.size() - 1),                          // torn
      good + "x",                                               // trailing bytes
      replaced("\"content\":\"c\"", "\"content\":1"),            // wrong type
      replaced("\"content\":\"c\",", ""),                       // missing
      replaced("\"client_name\":\"Claude Desktop\",", ""),      // missing
      replaced("\"status\":\"ok\"", "\"status\":null"),          // null required member
      replaced("\"title\":\"t\"", "\"title\":7"),               // wrong type of an optional one
      replaced("2024-03-05T07:08:09Z", "2024-03-05 07:08:09"),  // ts of another form
      replaced("2024-03-05T07:08:09Z", "2024-03-05T07:08:09+00:00"),
      replaced("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "../../etc/passwd"),  // row id of another form
      replaced("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "0F1E2D3C4B5A49788695A4B3C2D1E0F9"),
      replaced("\"c\"", "\"\xC3\x28\""),                           // not UTF-8
  };
  for (const std::string& line : cases) EXPECT_FALSE(decodeRow(line)) << line;
  // Without this, a decoder that refused everything would pass the loop above.
  EXPECT_TRUE(decodeRow(good));
}

// Sets TZ for the life of the object. The variable belongs to the whole process, and tzset makes
// the C library take up the change, so it is called after setting and after restoring.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string at once, since the setenv that follows may invalidate the pointer from
    // getenv.
    if (const char* old = ::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Holds nothing when TZ was not set, in which case the destructor removes the variable instead
  // of setting it.
  std::optional<std::string> saved_;
};

TEST(RowTimestamp, IsUTCInWholeSecondsWhateverTheTimeZone) {
  // 2023-11-14T22:13:20Z plus 999 ms: the fraction is dropped, not rounded.
  const auto moment = system_clock::time_point(std::chrono::seconds(1700000000)) +
                      std::chrono::milliseconds(999);
  // Offsets on both sides of UTC, some not in whole hours. In a POSIX zone string a positive
  // offset lies west, so "<-1130>+11:30" is eleven and a half hours behind UTC.
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/St_Johns", "Pacific/Kiritimati",
                           "<-1130>+11:30", "EST5EDT"}) {
    TimeZone tz(zone);
    EXPECT_EQ(formatRowTimestamp(moment), "2023-11-14T22:13:20Z") << zone;
  }
  EXPECT_EQ(formatRowTimestamp(system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // A leap day in a century year: 2000 has one because 400 divides it.
  EXPECT_EQ(formatRowTimestamp(system_clock::time_point(std::chrono::seconds(951782400))),
            "2000-02-29T00:00:00Z");
  // Just before the epoch: floored to the whole second before.
  EXPECT_EQ(formatRowTimestamp(system_clock::time_point{} - std::chrono::milliseconds(1)),
            "1969-12-31T23:59:59Z");
}

TEST(RowTimestamp, FollowsTheWallClockInUTC) {
  TimeZone tz("Asia/Kolkata");
  // Bracketed by the clock that is formatted: time(2) lags it by a second
  // for a few milliseconds after each second boundary.
  const std::time_t before = system_clock::to_time_t(system_clock::now());
  const std::optional<std::string> ts = formatRowTimestamp(system_clock::now());
  const std::time_t after = system_clock::to_time_t(system_clock::now());
  ASSERT_TRUE(ts);
  ASSERT_EQ(ts->size(), 20u);
  std::set<std::string> allowed;
  // A second may turn over between the readings, so each second from before to after is allowed:
  // with before at 100 and after at 101, both texts are accepted.
  for (std::time_t t = before; t <= after; ++t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    allowed.insert(text);
  }
  EXPECT_TRUE(allowed.count(*ts)) << *ts;
}

TEST(RowId, IsAnUpperCaseVersion4UUIDAndNeverRepeats) {
  // The fixed 4 is the UUID's version, and 8, 9, A or B are the digits whose top two bits are 10,
  // the variant. regex_match needs the whole id to fit, so extra characters fail too.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = newRowId();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    // The insert reports false in second when the id is already in the set, which is how a repeat
    // shows.
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace store
