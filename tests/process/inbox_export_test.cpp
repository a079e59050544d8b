// What mirrow-inbox drain writes: the Markdown notes (names, front matter,
// the forms earlier versions wrote), the JSON-lines file and the set-aside
// file, and the targets it refuses.

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

// --- the Markdown notes, the JSON-lines file, the set-aside file ---------------------

TEST_F(InboxCli, DrainExportsATableOfNotesByteForByte) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "long title " + family + " ";
  const std::vector<store::InboxRow> rows = {
      makeRow("a\r\nb\n\n---\ntrailing spaces   \n", "Review Q3/Q4 budget", 1),
      makeRow("x", "../../etc/passwd", 2),
      makeRow("x", ".hidden.", 3),
      makeRow("x", "\xF0\x9F\x93\x9D notes " + family, 4),
      makeRow("x", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 5),
      makeRow("x", longTitle, 6),
      makeRow("First line of the note\nand the rest \"quoted\" \\ \t", std::nullopt, 7),
      makeRow("one", "Same", 8),  // two notes, one title, one second
      makeRow("two", "Same", 9),
      makeRow("x", "[[Q3\xE2\x88\x95Q4]] #budget ^ref|alias in\xE2\x80\x8Bvisible", 10),
  };
  writeFile(pendingPath, lines(rows));
  const std::string out = home / "Notes/Inbox";

  Finished drain = inbox({"drain", "--to", programPath(out)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_THAT(drain.out, HasSubstr("moved 10 notes to " + programPath(out) + "\n"));
  EXPECT_EQ(pending(), "");

  const auto notes = exportedNotes(out);
  ASSERT_EQ(notes.size(), rows.size());
  std::set<std::string> names;
  for (const store::InboxRow& row : rows) {
    SCOPED_TRACE(row.title.value_or(row.content));
    ASSERT_EQ(notes.count(row.rowId), 1u);
    ASSERT_EQ(notes.at(row.rowId).size(), 1u);
    const std::string& name = notes.at(row.rowId)[0];
    names.insert(name);
    EXPECT_THAT(drain.out, HasSubstr(programPath(out + "/" + name) + "\n"));
    EXPECT_TRUE(name.starts_with("2026-12-16-093005-")) << name;
    EXPECT_LE(name.size(), 140u) << name;
    EXPECT_EQ(name.find_first_of("/\\:*?\"<>| \t#[]^"), std::string::npos) << name;
    for (const char* unseen : {"\xE2\x80\xAE", "\xE2\x80\x8B", "\xE2\x88\x95"})
      EXPECT_EQ(name.find(unseen), std::string::npos) << name;
    // The content after the front matter, byte for byte, and the file ends
    // with a line feed.
    const std::string document = readFile(out + "/" + name);
    const size_t body = document.find("\n---\n") + 5;
    EXPECT_EQ(document.substr(body), row.content.ends_with('\n') ? row.content : row.content + "\n");
    EXPECT_THAT(document, HasSubstr("client_name: \"claude-ai\"\nclient_version: \"0.1.0\"\nsource: mirrow\n---\n"));
    EXPECT_THAT(document, HasSubstr("time: 2026-12-16T09:30:05Z\ncreated: 2026-12-16T09:30:05Z\n"));
  }
  EXPECT_EQ(names.size(), rows.size());
  EXPECT_EQ(notes.at(rows[0].rowId)[0], "2026-12-16-093005-Review-Q3-Q4-budget-0b5f8d01.md");
  EXPECT_EQ(notes.at(rows[1].rowId)[0], "2026-12-16-093005-etc-passwd-0b5f8d02.md");
  EXPECT_EQ(notes.at(rows[2].rowId)[0], "2026-12-16-093005-hidden-0b5f8d03.md");
  EXPECT_EQ(notes.at(rows[6].rowId)[0], "2026-12-16-093005-First-line-of-the-note-0b5f8d07.md");
  EXPECT_EQ(notes.at(rows[9].rowId)[0], "2026-12-16-093005-Q3-Q4-budget-ref-alias-invisible-0b5f8d0a.md");
  EXPECT_FALSE(fs::exists(out + "/mirrow-set-aside.jsonl"));

  // Nothing left: a second drain says so and changes nothing.
  Finished again = inbox({"drain", "--to", programPath(out)});
  EXPECT_EQ(again.exitStatus(), 0);
  EXPECT_EQ(again.out, "no notes pending\n");
  EXPECT_EQ(exportedNotes(out).size(), rows.size());
}

// Notes exported by an earlier version (other front matter, no final line
// feed, names that kept link syntax) and still pending after a drain that
// crashed: the next drain finds them and writes none of them again.
TEST_F(InboxCli, DrainFindsNotesExportedInTheFirstFormat) {
  struct Case {
    std::string title;
    std::string firstName;  // the name the earlier version gave
  };
  const Case cases[] = {
      {"Budget", "2026-12-16-093005-Budget-0b5f8d01.md"},
      {"C# [[links]] ^x", "2026-12-16-093005-C#-[[links]]-^x-0b5f8d02.md"},
      {"a\xE2\x88\x95" "b\xE2\x80\x8B" "c", "2026-12-16-093005-a\xE2\x88\x95" "b\xE2\x80\x8B" "c-0b5f8d03.md"},
  };
  const std::string out = home / "Notes";
  fs::create_directories(out);
  std::vector<store::InboxRow> rows;
  for (const Case& c : cases) {
    rows.push_back(makeRow("saved before", c.title, static_cast<int>(rows.size()) + 1));
    const store::InboxRow& row = rows.back();
    writeFile(out + "/" + c.firstName, "---\ntitle: \"" + c.title + "\"\ntime: " + row.ts + "\nrow_id: " + row.rowId +
                                           "\nclient_name: \"claude-ai\"\nclient_version: \"0.1.0\"\n---\n" +
                                           row.content);
  }
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.firstName);
  expectDrainFindsEachUnder(out, rows, names);
}

// A note without a title is named, and listed, after its first line with
// words: blank lines and code fences are skipped, heading markers left out.
TEST_F(InboxCli, NamesAndListTitlesSkipBlankLinesFencesAndHeadingMarkers) {
  struct Case {
    std::string content;
    std::string heading;   // as `list` shows it
    std::string fileName;  // between the time and the row id
  };
  const Case cases[] = {
      {"```python\nprint(\"hi\")\n```\n", "print(\"hi\")", "print(-hi-)"},
      {"\n\n  \t\r\nAfter blank lines\nmore", "After blank lines", "After-blank-lines"},
      {"## Budget for Q3 ##\nbody", "Budget for Q3", "Budget-for-Q3"},
      {"~~~\n\n   ~~~~ sh\n#   \nmake install\n~~~", "make install", "make-install"},
      {"#hashtag first\nrest", "#hashtag first", "hashtag-first"},
      {"```\n```\n\n", "", "note"},
      {"\u3000\n\u00a0\u2003\nAfter Unicode spaces", "After Unicode spaces", "After-Unicode-spaces"},
  };
  std::vector<store::InboxRow> rows;
  for (const Case& c : cases) rows.push_back(makeRow(c.content, std::nullopt, static_cast<int>(rows.size()) + 1));
  writeFile(pendingPath, lines(rows));

  Finished listed = inbox({"list"});
  ASSERT_EQ(listed.exitStatus(), 0) << listed.err;
  const std::vector<std::string> listLines = splitLines(listed.out);
  ASSERT_EQ(listLines.size(), rows.size()) << listed.out;
  const std::string out = home / "Notes";
  Finished drain = inbox({"drain", "--to", out});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  const auto notes = exportedNotes(out);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].content);
    EXPECT_EQ(listLines[i].substr(listLines[i].rfind('\t') + 1), cases[i].heading);
    EXPECT_EQ(notes.at(rows[i].rowId),
              std::vector<std::string>{"2026-12-16-093005-" + cases[i].fileName + "-" + shortRowId(rows[i].rowId) + ".md"});
  }
}

// Notes exported before names skipped markup, under the name their first
// line gave, and still pending after a drain that crashed: the next drain
// finds them and writes none of them again.
TEST_F(InboxCli, DrainFindsNotesExportedUnderTheirFirstLineNames) {
  struct Case {
    std::string content;
    std::string earlierName;  // between the time and the row id
  };
  const Case cases[] = {
      {"```python\nprint(1)\n```", "```python"},
      {"\nafter an empty line", "note"},
      {"\t\n~~~\ncode", "note"},
  };
  const std::string out = home / "Notes";
  fs::create_directories(out);
  std::vector<store::InboxRow> rows;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    rows.push_back(makeRow(c.content, std::nullopt, static_cast<int>(rows.size()) + 1));
    names.push_back("2026-12-16-093005-" + c.earlierName + "-" + shortRowId(rows.back().rowId) + ".md");
  }
  // Two notes once shared the first name "note": the second was given the next one.
  names[2] = "2026-12-16-093005-note-" + shortRowId(rows[2].rowId, true) + ".md";
  writeFile(out + "/2026-12-16-093005-note-" + shortRowId(rows[2].rowId) + ".md",
            cli::markdownDocument(makeRow("another note", std::nullopt, 9)));
  for (size_t i = 0; i < rows.size(); ++i) writeFile(out + "/" + names[i], cli::markdownDocument(rows[i]));
  expectDrainFindsEachUnder(out, rows, names);
}

// The front matter of every exported note as PyYAML reads it: a line per
// file with the row id, then title, client_name and client_version in
// hexadecimal UTF-8 ("-" for a missing key), then source.
constexpr const char* kReadFrontMatter = R"(
import os, sys, yaml
for name in sorted(os.listdir(sys.argv[1])):
    if not name.endswith('.md'): continue
    text = open(os.path.join(sys.argv[1], name), encoding='utf-8', newline='').read()
    values = yaml.safe_load(text.split('---\n')[1])
    def hexed(key):
        return values[key].encode('utf-8', 'surrogatepass').hex() if key in values else '-'
    print(values['row_id'], hexed('title'), hexed('client_name'), hexed('client_version'), values['source'], sep='\t')
)";

std::string hexOf(std::string_view bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// Titles and client names with characters that YAML readers refuse or read
// as line breaks: every value reads back exactly through a YAML parser, and
// a later drain finds the notes it exported.
TEST_F(InboxCli, FrontMatterReadsBackExactlyThroughAYamlParser) {
  if (runProgram({"python3", "-c", "import yaml"}, {}).exitStatus() != 0)
    SKIP_OUTSIDE_CI("python3 with PyYAML is not installed (scripts/setup installs it)");
  const std::string values[] = {
      "Budget Q3",
      "it\xC3\xA2\xC2\x80\xC2\x99s",           // "it’s" decoded as Latin-1: C1 controls
      "\xC2\x80 to \xC2\x9F",                  // the first and last C1 control
      "next\xC2\x85line",                      // U+0085, a line break to YAML 1.1
      "line\xE2\x80\xA8" "and\xE2\x80\xA9" "paragraph",  // U+2028, U+2029
      "non\xEF\xBF\xBE" "characters\xEF\xBF\xBF",        // U+FFFE, U+FFFF
      "say \"hi\" \\ back\\",
      "tab\there\nline\r\x01\x1b[2J\x1f",
      "del\x7f",
      "\xF0\x9F\x93\x9D \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
      "  spaced: # not a comment  ",
      "",
  };
  std::vector<store::InboxRow> rows;
  for (const std::string& value : values) {
    rows.push_back(makeRow("x", value, static_cast<int>(rows.size()) + 1));
    rows.back().clientName = value;
    rows.back().clientVersion = value + "1.0";
  }
  rows.push_back(makeRow("untitled", std::nullopt, static_cast<int>(rows.size()) + 1));
  writeFile(pendingPath, lines(rows));
  const std::string out = home / "Notes";
  Finished drain = inbox({"drain", "--to", out});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;

  Finished read = runProgram({"python3", "-c", kReadFrontMatter, out}, {});
  ASSERT_EQ(read.exitStatus(), 0) << read.err;
  std::map<std::string, std::string> readBack;
  for (const std::string& line : splitLines(read.out)) readBack[line.substr(0, line.find('\t'))] = line;
  ASSERT_EQ(readBack.size(), rows.size()) << read.out;
  for (const store::InboxRow& row : rows) {
    SCOPED_TRACE(hexOf(row.title.value_or("-")));
    EXPECT_EQ(readBack[row.rowId], row.rowId + "\t" + (row.title ? hexOf(*row.title) : "-") + "\t" +
                                       hexOf(row.clientName) + "\t" + hexOf(row.clientVersion) + "\tmirrow");
  }

  // The same rows pending again (a drain that died before emptying the
  // inbox): every note is found, none written twice.
  writeFile(pendingPath, lines(rows));
  Finished again = inbox({"drain", "--to", out});
  ASSERT_EQ(again.exitStatus(), 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("(" + std::to_string(rows.size()) + " already there from an earlier drain)"));
  EXPECT_EQ(exportedNotes(out).size(), rows.size());
}

TEST_F(InboxCli, DrainToJsonLinesAppendsTheRowsVerbatim) {
  const std::vector<store::InboxRow> rows = {makeRow("a/b", "t", 1), makeRow("c", std::nullopt, 2, "2026-12-16T09:30:05Z",
                                                                            "paused_by_user")};
  const std::string archive = home / "archive.jsonl";
  writeFile(archive, "{\"earlier\":1}\n");
  writeFile(pendingPath, lines(rows) + "not a row\n");
  // Never onto the inbox itself, which the drain then empties.
  Finished ontoItself = inbox({"drain", "--jsonl", programInbox});
  EXPECT_EQ(ontoItself.exitStatus(), 1);
  EXPECT_EQ(ontoItself.err, "mirrow-inbox: " + programInbox + ": is the inbox itself\n" +
                                "mirrow-inbox: nothing was taken out of the inbox\n");
  EXPECT_EQ(pending(), lines(rows) + "not a row\n");

  Finished drain = inbox({"drain", "--jsonl", programPath(archive)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_EQ(drain.out, "moved 2 rows to " + programPath(archive) + "; 1 entry that is not a note set aside in " +
                           programPath(home / "mirrow-set-aside.jsonl") + "\n");
  EXPECT_EQ(readFile(archive), "{\"earlier\":1}\n" + lines(rows));
  EXPECT_EQ(readFile(home / "mirrow-set-aside.jsonl"), "not a row\n");
  EXPECT_EQ(pending(), "");
}

// An archive of many megabytes is sent to the disk in stretches as it
// grows; what arrives is still every row, byte for byte, after what was there.
TEST_F(InboxCli, DrainToJsonLinesOfManyMegabytesArrivesWhole) {
  std::vector<store::InboxRow> rows;
  for (int serial = 1; serial <= 40; ++serial)
    rows.push_back(makeRow(std::string(512 * 1024, static_cast<char>('a' + serial % 26)), std::nullopt, serial));
  const std::string archive = home / "archive.jsonl";
  writeFile(archive, "{\"earlier\":1}\n");
  writeFile(pendingPath, lines(rows));
  Finished drain = inbox({"drain", "--jsonl", archive});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_TRUE(readFile(archive) == "{\"earlier\":1}\n" + lines(rows)) << "the archive differs";
  EXPECT_EQ(pending(), "");
}

TEST_F(InboxCli, DrainSetsTornAndUnreadableLinesAsideAndNeverLosesThem) {
  const store::InboxRow note = makeRow("kept", "Kept", 1);
  const store::InboxRow audit = makeRow("refused", std::nullopt, 2, "2026-12-16T09:30:05Z", "paused_by_user");
  const std::string torn = store::encodeRow(makeRow("cut", std::nullopt, 3)).substr(0, 50);
  writeFile(pendingPath, "garbage \xC3\x28\n" + lines({note, audit}) + torn);
  const std::string out = home / "out";

  Finished drain = inbox({"drain", "--to", programPath(out)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_THAT(drain.out, HasSubstr("moved 1 note to " + programPath(out) +
                                   "; 3 entries that are not a note set aside in " +
                                   programPath(out + "/mirrow-set-aside.jsonl") + "\n"));
  const std::string setAside = "garbage \xC3\x28\n" + lines({audit}) + torn + "\n";
  EXPECT_EQ(readFile(out + "/mirrow-set-aside.jsonl"), setAside);
  EXPECT_EQ(exportedNotes(out).size(), 1u);
  EXPECT_EQ(pending(), "");

  // The same lines once more (a drain re-run after a crash): not set aside twice.
  writeFile(pendingPath, "garbage \xC3\x28\n" + lines({audit}) + torn);
  ASSERT_EQ(inbox({"drain", "--to", out}).exitStatus(), 0);
  EXPECT_EQ(readFile(out + "/mirrow-set-aside.jsonl"), setAside);
}

// A drain died having set aside the first of two identical unreadable
// lines: the rerun finds that one there, and sets the second aside after it.
TEST_F(InboxCli, ARerunSetsAsideTheSecondOfTwoIdenticalUnreadableLinesToo) {
  const std::string out = home / "out";
  const std::string setAside = out + "/mirrow-set-aside.jsonl";
  fs::create_directories(out);
  writeFile(setAside, "garbage\n");
  writeFile(pendingPath, "garbage\ngarbage\n" + lines({makeRow("kept", "Kept", 1)}));

  Finished rerun = inbox({"drain", "--to", out});
  ASSERT_EQ(rerun.exitStatus(), 0) << rerun.err;
  EXPECT_EQ(readFile(setAside), "garbage\ngarbage\n");
  EXPECT_EQ(exportedContents(out), (std::map<std::string, int>{{"kept\n", 1}}));
  EXPECT_EQ(pending(), "");
}

// --- what drain never loses nor writes twice ----------------------------------------

TEST_F(InboxCli, ANoteWithAVeryLongTitleIsRecognisedOnEveryRerun) {
  // One user-perceived character: "a" and 40,000 combining accents (80 KB).
  std::string title = "a";
  for (int i = 0; i < 40000; ++i) title += "\xCC\x81";
  const store::InboxRow note = makeRow("body", title, 1);
  const std::string out = home / "out";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    // The row still pending, as after a drain that died before emptying the inbox.
    writeFile(pendingPath, lines({note}));
    Finished drain = inbox({"drain", "--to", out});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr(run == 1 ? "moved 1 note to " + out + "\n"
                                              : "moved 1 note to " + out + " (1 already there from an earlier drain)\n"));
    const auto notes = exportedNotes(out);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.at(note.rowId).size(), 1u);
    EXPECT_EQ(pending(), "");
  }
}

TEST_F(InboxCli, RowsSharingARowIdAreTwoNotesAndTheSameRowTwiceIsOne) {
  const store::InboxRow first = makeRow("the first text", "Same id", 1);
  store::InboxRow second = first;
  second.content = "the second text";
  // One id, and the shorter note's file is the start of the longer one's.
  const store::InboxRow longer = makeRow("abc\nmore", "Same id", 2);
  store::InboxRow shorter = longer;
  shorter.content = "abc";
  struct Case {
    std::string name;
    std::vector<store::InboxRow> rows;
    std::string toSays, jsonlSays;
    std::multiset<std::string> contents;
  };
  const Case cases[] = {
      {"two rows, one id", {first, second}, "moved 2 notes", "moved 2 rows", {"the first text", "the second text"}},
      {"one row twice", {first, first}, "moved 1 note", "moved 1 row", {"the first text"}},
      {"one id, one text the start of the other", {longer, shorter}, "moved 2 notes", "moved 2 rows",
       {"abc\nmore", "abc"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = home / ("out-" + std::to_string(++round));
    writeFile(pendingPath, lines(c.rows));
    Finished drain = inbox({"drain", "--to", out});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr(c.toSays + " to " + out + "\n"));
    std::multiset<std::string> exported;
    for (const auto& entry : fs::directory_iterator(out)) {
      // The body, without the line feed that ends the file.
      const std::string document = readFile(entry.path());
      const size_t body = document.find("\n---\n") + 5;
      exported.insert(document.substr(body, document.size() - body - 1));
    }
    EXPECT_EQ(exported, c.contents);

    // Again: found, not written twice.
    writeFile(pendingPath, lines(c.rows));
    ASSERT_EQ(inbox({"drain", "--to", out}).exitStatus(), 0);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())),
              c.contents.size());

    const std::string archive = out + ".jsonl";
    writeFile(pendingPath, lines(c.rows));
    Finished jsonl = inbox({"drain", "--jsonl", archive});
    ASSERT_EQ(jsonl.exitStatus(), 0) << jsonl.err;
    EXPECT_EQ(jsonl.out, c.jsonlSays + " to " + archive + "\n");
    std::multiset<std::string> archived;
    for (const std::string& line : splitLines(readFile(archive))) archived.insert(store::decodeRow(line)->content);
    EXPECT_EQ(archived, c.contents);
    EXPECT_EQ(pending(), "");
  }
}

TEST_F(InboxCli, DrainRefusesTargetsThatAreNoFileOfItsOwnBeforeTakingAnythingOut) {
  const std::string other = home / "other.jsonl";
  const std::string fifo = home / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = home / "out";
  const std::string setAside = out + "/mirrow-set-aside.jsonl";
  struct Case {
    std::string name;
    std::function<void()> plant;  // what stands at the target beforehand
    std::vector<std::string> arguments;
    std::string says;
    // Devices, FIFOs and Unix links are no files a Windows program meets
    // (Wine shows it what a link leads to): only the hard links run there.
    bool underWineToo = false;
  };
  const std::string linkLoop = ": open: Too many levels of symbolic links (a symbolic link; give the file it points to)";
  const std::string hardLink = home / "hard.jsonl";
  const Case cases[] = {
      {"--jsonl /dev/stdout", [] {}, {"drain", "--jsonl", "/dev/stdout"}, "/dev/stdout" + linkLoop},
      {"--jsonl /dev/zero", [] {}, {"drain", "--jsonl", "/dev/zero"}, "/dev/zero: not a regular file"},
      {"--jsonl /dev/full", [] {}, {"drain", "--jsonl", "/dev/full"}, "/dev/full: not a regular file"},
      {"--jsonl a FIFO", [] {}, {"drain", "--jsonl", fifo}, fifo + ": not a regular file"},
      {"--jsonl a link", [&] { fs::create_symlink(other, home / "link.jsonl"); },
       {"drain", "--jsonl", home / "link.jsonl"}, home / "link.jsonl" + linkLoop},
      {"--jsonl a hard link to the inbox", [&] { fs::create_hard_link(pendingPath, hardLink); },
       {"drain", "--jsonl", programPath(hardLink)}, programPath(hardLink) + ": is the inbox itself", true},
      {"set-aside linked to another file", [&] { fs::create_symlink(other, setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside linked to the inbox", [&] { fs::create_symlink(pendingPath, setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside linked to /dev/zero", [&] { fs::create_symlink("/dev/zero", setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside a hard link to the inbox", [&] { fs::create_hard_link(pendingPath, setAside); },
       {"drain", "--to", programPath(out)}, programPath(setAside) + ": is the inbox itself", true},
  };
  const std::string rows = lines({makeRow("kept", "Kept", 1)}) + "not a row\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.underWineToo && testing_support::underRunner()) continue;
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(other, "earlier\n");
    writeFile(pendingPath, rows);
    c.plant();
    Finished drain = inbox(c.arguments);
    EXPECT_EQ(drain.exitStatus(), 1);
    EXPECT_EQ(drain.err, "mirrow-inbox: " + c.says + "\nmirrow-inbox: nothing was taken out of the inbox\n");
    EXPECT_EQ(drain.out, "");
    EXPECT_EQ(pending(), rows);
    EXPECT_EQ(readFile(other), "earlier\n");
    fs::remove(home / "link.jsonl");
    fs::remove(hardLink);
  }
  EXPECT_FALSE(fs::exists("/dev/mirrow-set-aside.jsonl"));
}

}  // namespace
}  // namespace inbox_cli_testing
