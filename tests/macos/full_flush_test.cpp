// macOS's flush (platform/posix/full_flush.h, which posix/regular_file.cpp
// uses where F_FULLFSYNC exists), run here on Linux on a real file with the
// volume's answers to F_FULLFSYNC made up: which refusals the inbox's flush
// and mirrow-inbox's flushes take fsync for.
#include "platform/posix/full_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptor.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(MacosFullFlush, FallsBackToFsyncOnWhatTheVolumeDoesNotKnowOrForExportsOnAnyRefusal) {
  testing_support::TempDir dir;
  const File file = adoptDescriptor(::open((dir / "flushed").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file) << std::strerror(errno);
  const struct {
    int refusal;  // F_FULLFSYNC's errno; 0: it succeeds
    int inboxError;  // what the inbox's flush returns; 0: success
    int exportError;
  } cases[] = {
      {0, 0, 0},            {ENOTSUP, 0, 0}, {EINVAL, 0, 0}, {ENOTTY, 0, 0},
      {EIO, EIO, 0},        {ENOSPC, ENOSPC, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.refusal));
    const auto fullFlush = [&c](int) {
      errno = c.refusal;
      return c.refusal == 0 ? 0 : -1;
    };
    const auto errorOf = [](const Result<void, SystemError>& flushed) { return flushed ? 0 : flushed.error().code(); };
    EXPECT_EQ(errorOf(flushThroughDriveCache(descriptorOf(file), FullFlushRefused::kFsyncIfUnknownToVolume, fullFlush)),
              c.inboxError);
    EXPECT_EQ(errorOf(flushThroughDriveCache(descriptorOf(file), FullFlushRefused::kFsync, fullFlush)), c.exportError);
  }
  // Where fsync fails too, its error is the answer.
  const auto refused = [](int) {
    errno = ENOTTY;
    return -1;
  };
  const Result<void, SystemError> flushed = flushThroughDriveCache(-1, FullFlushRefused::kFsync, refused);
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), SystemError(EBADF));
}

}  // namespace
}  // namespace platform
