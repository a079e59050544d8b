#include "cli/one_note.h"

#include <vector>

#include "cli/drain.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"

namespace cli {

namespace {

// The one whole row that `idPrefix` names, or the failure that says why
// there is none: no row, or several (each named, so the user can give more).
Outcome<const PendingEntry*> theRowNamed(const std::vector<PendingEntry>& entries, std::string_view idPrefix) {
  const std::vector<const PendingEntry*> found = rowsWithIdPrefix(entries, idPrefix);
  const std::string id = displayText(idPrefix);
  if (found.empty()) return Failure{"no pending note has a row id beginning with " + id + " (see `mirrow-inbox list`)"};
  if (found.size() == 1) return found.front();
  // (Built by appending: GCC 12 warns falsely, -Wrestrict, on chains of +.)
  std::string message = id;
  message.append(" begins ").append(std::to_string(found.size())).append(" row ids:");
  for (const PendingEntry* entry : found) message.append(" ").append(shortRowId(entry->row->rowId, true));
  message.append("; give more of it");
  return Failure{message};
}

}  // namespace

Status showNote(std::string_view idPrefix, bool json, const Output& output) {
  auto located = ownSharedDirectory();
  if (!located) return std::move(located).error();
  PendingEntry shown;
  {
    auto pending = openPending(*located, PendingFile::Access::kLook);
    if (!pending) return std::move(pending).error();
    auto named = theRowNamed(pending->entries, idPrefix);
    if (!named) return std::move(named).error();
    shown = **named;
  }  // the lock is let go before anything is printed
  if (json) {
    output.print(shown.bytes);
    return {};
  }
  const store::InboxRow& row = *shown.row;
  std::vector<std::vector<std::string>> table;
  if (row.title) table.push_back({"title", displayText(*row.title)});
  table.push_back({"saved", localTime(row.ts) + " (" + row.ts + ")"});
  table.push_back({"client", displayText(row.clientName) + " " + displayText(row.clientVersion)});
  table.push_back({"row id", row.rowId});
  if (shown.isAuditRow())
    table.push_back({"status", output.warning(displayText(row.status)) + " (a save refused while paused)"});
  output.printTable(table);
  output.print("");
  std::string body = displayText(row.content, /*keepLineBreaks=*/true);
  if (body.ends_with('\n')) body.pop_back();
  output.print(body);
  return {};
}

Status removeNote(std::string_view idPrefix, const Output& output) {
  auto located = ownSharedDirectory();
  if (!located) return std::move(located).error();
  std::string removed;
  {
    // A drain under way may have read the note already and would still
    // export it: wait for it to end, so that what we say is what happened.
    auto noDrainRunning = DrainLock::take(*located, "rm " + std::string(idPrefix), output);
    if (!noDrainRunning) return std::move(noDrainRunning).error();
    auto pending = openPending(*located, PendingFile::Access::kEmpty);
    if (!pending) return std::move(pending).error();
    auto named = theRowNamed(pending->entries, idPrefix);
    if (!named) return std::move(named).error();
    const PendingEntry* entry = *named;
    // Every other line goes over byte for byte, unreadable ones and a torn
    // last line too: they are not this command's to judge.
    std::string kept;
    for (const PendingEntry& other : pending->entries) {
      if (&other == entry) continue;
      kept += other.bytes;
      if (!other.torn) kept.push_back('\n');
    }
    if (auto replaced = pending->file.replaceWith(kept); !replaced) {
      Failure failure = std::move(replaced).error();
      failure.aftermath.push_back("nothing was removed");
      return failure;
    }
    removed = shortRowId(entry->row->rowId) + " " + displayText(noteHeading(*entry->row));
  }  // the lock is let go before anything is printed
  output.print("removed " + removed);
  return {};
}

}  // namespace cli
