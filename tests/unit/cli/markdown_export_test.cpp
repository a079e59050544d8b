// Exported note files: their names and their text, for a table of notes.
#include "cli/markdown_export.h"

#include <gtest/gtest.h>

#include <set>

#include "inbox/sanitize.h"

namespace cli {
namespace {

store::InboxRow note(std::optional<std::string> title, std::string content = "body",
                     std::string rowId = "0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21",
                     std::string ts = "2026-12-16T09:30:05Z") {
  return store::InboxRow{std::move(ts), std::move(rowId), "appendToInbox", std::move(content), std::move(title),
                         "claude-ai", "0.1.0", "ok"};
}

TEST(MarkdownFileName, IsReadableAndSafeForATableOfTitles) {
  struct Case {
    std::optional<std::string> title;
    std::string content;
    std::string name;
  };
  const std::string prefix = "2026-12-16-093005-";
  const Case cases[] = {
      {"Budget", "", "Budget"},
      {"Review Q3/Q4 budget", "", "Review-Q3-Q4-budget"},
      {"a\\b:c*d?e\"f<g>h|i", "", "a-b-c-d-e-f-g-h-i"},
      {"../../etc/passwd", "", "etc-passwd"},
      {".hidden", "", "hidden"},
      {"...", "", "note"},
      {"ends with dots...", "", "ends-with-dots"},
      {"  spaced\t out  ", "", "spaced-out"},
      {"tab\tand\xC2\xA0no-break space", "", "tab-and-no-break-space"},
      {"Caf\xC3\xA9 \xF0\x9F\x93\x9D notes \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       "", "Caf\xC3\xA9-\xF0\x9F\x93\x9D-notes-\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      // Hebrew and Arabic letters stay; a direction override is taken out.
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D-\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"invoice\xE2\x80\xAEgpj.exe", "", "invoice-gpj.exe"},
      // No title: the first line of the content, without the rest.
      {std::nullopt, "First line here\nsecond line", "First-line-here"},
      {std::nullopt, "  # Heading\r\nrest", "Heading"},
      // Link syntax of notes apps, and what looks like a slash, become "-".
      {"C# notes [[link]] ^block | alias", "", "C-notes-link-block-alias"},
      {"Q1\xE2\x88\x95Q2\xEF\xBC\x8FQ3\xE2\x81\x84Q4\xE2\x88\x96Q5\xEF\xBC\xBCQ6\xE2\xA7\xB8Q7", "",
       "Q1-Q2-Q3-Q4-Q5-Q6-Q7"},
      // Zero-width characters are left out, but not the joiner of an emoji
      // sequence (the family above) ...
      {"in\xE2\x80\x8Bvis\xE2\x80\x8Ci\xE2\x80\x8D" "ble\xE2\x81\xA0 na\xC2\xADme\xEF\xBB\xBF", "",
       "invisible-name"},
      // ... nor one that joins nothing (after a pictograph, before a letter).
      {"\xF0\x9F\x93\x9D\xE2\x80\x8Dx", "", "\xF0\x9F\x93\x9Dx"},
      {std::nullopt, "\nstarts with an empty line", "starts-with-an-empty-line"},
      {std::nullopt, "```python\nprint(1)", "print(1)"},
      {std::nullopt, "/", "note"},
      {std::nullopt, "#", "note"},
      {"\xE2\x80\x8B", "", "note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.value_or("(no title) " + c.content));
    EXPECT_EQ(markdownFileName(note(c.title, c.content)), prefix + c.name + "-0b5f8d5c.md");
  }
}

// The names earlier versions gave: what they kept, a drain still finds.
TEST(MarkdownFileName, TheFirstRulesKeepLinkSyntaxAndInvisibleCharacters) {
  struct Case {
    std::string title;
    std::string forNotesApps;
    std::string firstExports;
  };
  const Case cases[] = {
      {"Budget", "Budget", "Budget"},
      {"C# [[x]] ^b", "C-x-b", "C#-[[x]]-^b"},
      {"a\xE2\x88\x95" "b", "a-b", "a\xE2\x88\x95" "b"},
      {"in\xE2\x80\x8Bvisible", "invisible", "in\xE2\x80\x8Bvisible"},
      {"a|b", "a-b", "a-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(markdownFileName(note(c.title)), "2026-12-16-093005-" + c.forNotesApps + "-0b5f8d5c.md");
    EXPECT_EQ(markdownFileName(note(c.title), 0, ExportFormat::kFirstExports),
              "2026-12-16-093005-" + c.firstExports + "-0b5f8d5c.md");
  }
}

// Before names skipped markup they were taken from the first line as it is,
// and the first versions always took them so.
TEST(MarkdownFileName, EarlierNamesCameFromTheFirstLine) {
  const store::InboxRow fenced = note(std::nullopt, "```python\nprint(1)");
  EXPECT_EQ(markdownFileName(fenced), "2026-12-16-093005-print(1)-0b5f8d5c.md");
  EXPECT_EQ(markdownFileName(fenced, 0, ExportFormat::kForNotesApps, HeadingFrom::kFirstLine),
            "2026-12-16-093005-```python-0b5f8d5c.md");
  EXPECT_EQ(markdownFileName(fenced, 1, ExportFormat::kFirstExports),
            "2026-12-16-093005-```python-0b5f8d5c-2e1a-4c47-9a55-3c1e5f0b7d21.md");
}

TEST(MarkdownFileName, CutsALongTitleAtACharacterBoundary) {
  // 150 family emoji of 18 bytes each: the cut must not split one.
  std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  std::string longTitle;
  for (int i = 0; i < 150; ++i) longTitle += family;
  for (const std::string& title : {longTitle, std::string(300, 'x'), "x" + longTitle}) {
    const std::string name = markdownFileName(note(title));
    EXPECT_LE(name.size(), 18 + kMaxTitleBytesInFileName + 12);
    const std::string titlePart = name.substr(18, name.size() - 18 - 12);
    EXPECT_LE(titlePart.size(), kMaxTitleBytesInFileName);
    EXPECT_TRUE(title.starts_with(titlePart)) << titlePart;
    EXPECT_EQ(inbox::graphemeCount(titlePart + "x"), inbox::graphemeCount(titlePart) + 1);
    if (title == longTitle) {
      EXPECT_EQ(titlePart.size() % family.size(), 0u);
    }
  }
}

TEST(MarkdownFileName, TellsNotesOfTheSameTitleAndSecondApartByRowId) {
  std::set<std::string> names;
  for (const char* id : {"0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21", "9A8B7C6D-2E1A-4C47-9A55-3C1E5F0B7D21"})
    names.insert(markdownFileName(note("Same", "x", id)));
  EXPECT_EQ(names.size(), 2u);
  // The same row always gets the same name, so a second drain finds it.
  EXPECT_EQ(markdownFileName(note("Same")), markdownFileName(note("Same")));
  // The further names of a note whose first name another holds.
  EXPECT_EQ(markdownFileName(note("Same"), 1), "2026-12-16-093005-Same-0b5f8d5c-2e1a-4c47-9a55-3c1e5f0b7d21.md");
  EXPECT_EQ(markdownFileName(note("Same"), 2), "2026-12-16-093005-Same-0b5f8d5c-2e1a-4c47-9a55-3c1e5f0b7d21-2.md");
}

TEST(AllowedFileName, FollowsWindowsRulesAndLeavesLinuxNamesAlone) {
  struct Case {
    std::string name;
    std::string onWindows;
  };
  const Case cases[] = {
      {"2026-12-16-093005-Plan-0b5f8d5c.md", "2026-12-16-093005-Plan-0b5f8d5c.md"},
      {"a<b>c:d\"e/f\\g|h?i*j.md", "a-b-c-d-e-f-g-h-i-j.md"},
      {"tab\there\x1f.md", "tab-here-.md"},
      {"caf\xC3\xA9 \xF0\x9F\x93\x9D.md", "caf\xC3\xA9 \xF0\x9F\x93\x9D.md"},
      {"ends in dots...", "ends in dots"},
      {"ends in space. .", "ends in space"},
      {"CON", "_CON"},
      {"con.md", "_con.md"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"AUX .md", "_AUX .md"},
      {"PRN", "_PRN"},
      {"COM1.md", "_COM1.md"},
      {"lpt9", "_lpt9"},
      {"COM0.md", "COM0.md"},
      {"LPT10.md", "LPT10.md"},
      {"CONSOLE.md", "CONSOLE.md"},
      {"2026-12-16-093005-CON-0b5f8d5c.md", "2026-12-16-093005-CON-0b5f8d5c.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowedFileName(c.name, platform::kWindowsFileNameRules), c.onWindows) << c.name;
    // Linux refuses only the slash (which no exported name holds): every
    // other name stays exactly as it was, so earlier exports are found.
    if (c.name.find('/') == std::string::npos) {
      EXPECT_EQ(allowedFileName(c.name, platform::kPosixFileNameRules), c.name);
    }
  }
}

TEST(MarkdownDocument, HasFrontMatterAndTheContentByteForByte) {
  const std::string frontMatter =
      "---\n"
      "row_id: 0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21\n"
      "title: \"A \\\"quoted\\\" \\\\ title\"\n"
      "time: 2026-12-16T09:30:05Z\n"
      "created: 2026-12-16T09:30:05Z\n"
      "client_name: \"claude-ai\"\n"
      "client_version: \"0.1.0\"\n"
      "source: mirrow\n"
      "---\n";
  // The content as saved, and a line feed at the end of the file when it
  // has none of its own.
  struct Case {
    std::string content;
    std::string body;
  };
  const Case cases[] = {
      {"---\nnot front matter\r\n\ttabbed \"quoted\" \\ \xF0\x9F\x93\x9D\n\n",
       "---\nnot front matter\r\n\ttabbed \"quoted\" \\ \xF0\x9F\x93\x9D\n\n"},
      {"one line", "one line\n"},
      {"ends with CR LF\r\n", "ends with CR LF\r\n"},
      {"ends with CR\r", "ends with CR\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownDocument(note("A \"quoted\" \\ title", c.content)), frontMatter + c.body);
  // The form the first versions wrote, which a drain still recognises.
  EXPECT_EQ(markdownDocument(note("T", "body"), ExportFormat::kFirstExports),
            "---\ntitle: \"T\"\ntime: 2026-12-16T09:30:05Z\nrow_id: 0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21\n"
            "client_name: \"claude-ai\"\nclient_version: \"0.1.0\"\n---\nbody");
  store::InboxRow untitled = note(std::nullopt, "x");
  untitled.clientName = "evil\nrow_id: forged";
  const std::string document = markdownDocument(untitled);
  EXPECT_EQ(document.find("title:"), std::string::npos);
  EXPECT_NE(document.find("client_name: \"evil\\u000arow_id: forged\"\n"), std::string::npos);
  EXPECT_EQ(frontMatterRowId(document), "0B5F8D5C-2E1A-4C47-9A55-3C1E5F0B7D21");
}

TEST(FrontMatterRowId, IsFoundOnlyInTheFrontMatter) {
  EXPECT_EQ(frontMatterRowId("---\nrow_id: A\n---\nbody"), "A");
  EXPECT_EQ(frontMatterRowId("---\ntitle: x\n---\nrow_id: A\n"), std::nullopt);
  EXPECT_EQ(frontMatterRowId("row_id: A\n"), std::nullopt);
  EXPECT_EQ(frontMatterRowId("---\nrow_id: A"), std::nullopt);  // cut short
  EXPECT_EQ(frontMatterRowId(""), std::nullopt);
}

}  // namespace
}  // namespace cli
