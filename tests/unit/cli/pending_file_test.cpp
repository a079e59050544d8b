// The pending file's bytes as the user's side splits them, and the heading a
// note is shown under.
#include "cli/pending_file.h"

#include <gtest/gtest.h>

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

TEST(NoteHeading, IsTheTitleOrTheFirstLineOfTheContent) {
  struct Case {
    std::optional<std::string> title;
    std::string content;
    std::string heading;
  };
  const Case cases[] = {
      {"Title", "content", "Title"},
      {std::nullopt, "first\nsecond", "first"},
      {std::nullopt, "  first  \r\nsecond", "first"},
      {std::nullopt, "single", "single"},
      {std::nullopt, "\nafter an empty line", ""},
  };
  for (const Case& c : cases) {
    store::InboxRow row;
    row.title = c.title;
    row.content = c.content;
    EXPECT_EQ(noteHeading(row), c.heading) << c.content;
  }
}

}  // namespace
}  // namespace cli
