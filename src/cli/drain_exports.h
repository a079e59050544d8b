// Where a drain puts what it takes out of the inbox: one Markdown file per
// note in a directory, or the rows verbatim onto a JSON-lines file, and in
// either case the entries that are no note onto the set-aside file. Each
// finds what an earlier drain already wrote, so a re-run never writes it twice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/pending_file.h"

namespace cli {

// What one drain did, told once the lock is let go.
struct DrainReport {
  std::vector<std::string> lines;     // printed first, one a line: each note's file
  std::vector<std::string> exported;  // the files this drain wrote to
  size_t skippedDuplicates = 0;       // entries an earlier drain had already exported
  size_t setAside = 0;
  std::string summary;
};

// Where a drain puts the entries, one at a time.
class Export {
 public:
  virtual ~Export() = default;
  virtual Status add(const PendingFile& inbox, const PendingEntry& entry) = 0;
  // Flushes what it wrote to the disk.
  virtual Status flush() = 0;
  // Says what it did (once flushed).
  virtual DrainReport report() = 0;
};

// One Markdown file per note in `directory`; the other entries set aside
// in it.
std::unique_ptr<Export> exportToDirectory(std::string directory);

// The rows verbatim onto the JSON-lines `file`; unreadable lines set aside
// beside it.
std::unique_ptr<Export> exportToJsonLines(std::string file);

}  // namespace cli
