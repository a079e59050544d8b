// Holds the exclusive lock on a file, made when missing, until its standard
// input ends: the other process of the Windows session test, so that a save
// has a lock to wait for. Prints "locked" once it holds it.
#include <string>

#include "platform/fd_io.h"
#include "platform/locked_file.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  if (argc != 2 || !platform::openClosedStandardDescriptors()) return 2;
  auto file = platform::LockedFile::open(
      argv[1], {.mode = platform::OpenMode::kReadWrite, .lock = platform::FileLock::Kind::kExclusive, .create = true});
  if (!file) return 1;
  platform::writeAll(platform::standardOutput(), "locked\n");
  platform::LineReader input(platform::standardInput(), 1024);
  std::string line;
  while (input.next(line) != platform::LineReader::Next::kEnd) {
  }
  return 0;
}
