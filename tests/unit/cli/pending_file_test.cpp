// The pending file's bytes as the user's side splits them, and the heading a
// note is shown under.
#include "cli/pending_file.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

const std::string kRow =
    R"({"client_name":"c","client_version":"1","content":"x","row_id":"0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21","status":"ok","tool":"appendToInbox","ts":"2026-12-16T09:30:00Z"})";
const std::string kAudit =
    R"({"client_name":"c","client_version":"1","content":"x","row_id":"1B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21","status":"paused_by_user","tool":"appendToInbox","ts":"2026-12-16T09:30:00Z"})";

TEST(SplitPending, TellsNotesAuditRowsUnreadableAndTornLinesApart) {
  const std::string bytes = kRow + "\n\n" + kAudit + "\nnot json\n" + kRow;  // the last one without LF
  const std::vector<PendingEntry> entries = splitPending(bytes);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].isNote());
  EXPECT_EQ(entries[0].lineNumber, 1u);
  EXPECT_TRUE(entries[1].isAuditRow());
  EXPECT_EQ(entries[1].lineNumber, 3u);  // the empty line 2 is skipped
  EXPECT_TRUE(entries[2].isUnreadable());
  EXPECT_FALSE(entries[2].torn);
  EXPECT_EQ(entries[2].bytes, "not json");
  // A whole row without its LF is still torn: its writer never finished.
  EXPECT_TRUE(entries[3].torn);
  EXPECT_TRUE(entries[3].isUnreadable());
  EXPECT_FALSE(entries[3].isNote());
  EXPECT_EQ(entries[3].bytes, kRow);
  EXPECT_TRUE(splitPending("").empty());
  EXPECT_TRUE(splitPending("\n\n").empty());
}

TEST(StreamPending, HandsOverTheSameEntriesAsASplitOfTheWholeFile) {
  // Lines across the edges of the chunks it reads, one longer than a chunk.
  const std::string longRow = kRow.substr(0, kRow.find("\"x\"")) + "\"" + std::string(2'500'000, 'y') +
                              kRow.substr(kRow.find("\"x\"") + 3);
  std::string bytes;
  for (int i = 0; i < 20'000; ++i) bytes += (i % 7 == 3 ? "not json" : kRow) + "\n";
  bytes += longRow + "\n\n" + kAudit + "\n" + kRow.substr(0, 30);
  testing_support::SharedDir dir;
  testing_support::writeFile(dir.inbox(), bytes);

  uint64_t size = 0;
  std::vector<PendingEntry> streamed;
  const Status done = streamPending(SharedDirectory{dir.container()}, [&](uint64_t bytes) { size = bytes; },
                                    [&](const PendingEntry& entry) { streamed.push_back(entry); });
  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_EQ(size, bytes.size());
  const std::vector<PendingEntry> whole = splitPending(bytes);
  ASSERT_EQ(streamed.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(streamed[i].lineNumber, whole[i].lineNumber);
    EXPECT_EQ(streamed[i].bytes, whole[i].bytes);
    EXPECT_EQ(streamed[i].torn, whole[i].torn);
    EXPECT_EQ(streamed[i].row.has_value(), whole[i].row.has_value());
  }
  EXPECT_EQ(streamed.back().bytes, kRow.substr(0, 30));
  EXPECT_TRUE(streamed.back().torn);
}

TEST(NoteHeading, IsTheTitleOrTheFirstLineWithWordsOfTheContent) {
  struct Case {
    std::optional<std::string> title;
    std::string content;
    std::string heading;
    std::string firstLine;  // HeadingFrom::kFirstLine
  };
  const Case cases[] = {
      {" # Title ", "content", "# Title", "# Title"},
      {std::nullopt, "first\nsecond", "first", "first"},
      {std::nullopt, "  first  \r\nsecond", "first", "first"},
      {std::nullopt, "single", "single", "single"},
      {std::nullopt, "\nafter an empty line", "after an empty line", ""},
      {std::nullopt, " \t\r\n\r\n  words", "words", ""},
      {std::nullopt, "```python\nprint(1)\n```", "print(1)", "```python"},
      {std::nullopt, "   ~~~~ sh\n\nls", "ls", "~~~~ sh"},
      {std::nullopt, "# One\nbody", "One", "# One"},
      {std::nullopt, "######\tSix #####  \nbody", "Six", "######\tSix #####"},
      {std::nullopt, "#\n## \n# #\nafter empty headings", "after empty headings", "#"},
      {std::nullopt, "# C# #\nbody", "C#", "# C# #"},
      {std::nullopt, "# Notes on C#\nbody", "Notes on C#", "# Notes on C#"},  // a closing run only after a space
      {std::nullopt, "####### seven\nbody", "####### seven", "####### seven"},
      {std::nullopt, "#hashtag\nbody", "#hashtag", "#hashtag"},
      {std::nullopt, "``not a fence``", "``not a fence``", "``not a fence``"},
      {std::nullopt, "```\n```\n\n", "", "```"},
      {std::nullopt, "", "", ""},
      // Unicode white space is blank too: an ideographic space, a no-break
      // space, an em space, a next line; the first line as it is trims only
      // spaces and tabs, as the first drains did.
      {std::nullopt, "\u3000\nafter an ideographic space", "after an ideographic space", "\u3000"},
      {std::nullopt, "\u00a0 \u2003\t\u0085\r\n\u3000Words\u00a0\u202f", "Words", "\u00a0 \u2003\t\u0085"},
      {std::nullopt, "#\u3000\u3000\n## \u2003Heading ##\u00a0", "Heading", "#\u3000\u3000"},
      {std::nullopt, "\u3000```\u00a0\nin a fence", "in a fence", "\u3000```\u00a0"},
      {std::nullopt, "\u00a0\n\u2003", "", "\u00a0"},
  };
  for (const Case& c : cases) {
    store::InboxRow row;
    row.title = c.title;
    row.content = c.content;
    EXPECT_EQ(noteHeading(row), c.heading) << c.content;
    EXPECT_EQ(noteHeading(row, HeadingFrom::kFirstLine), c.firstLine) << c.content;
  }
}

}  // namespace
}  // namespace cli
