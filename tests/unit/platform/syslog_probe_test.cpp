/*
 * Steps the probe through its recheck interval with a hand-driven clock, a plain file standing in
 * for the socket, so the probe must go by existence and not by file type.
 */
#include "platform/posix/syslog_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::writeFile;
using std::chrono::steady_clock;

TEST(SyslogProbe, LooksForAnAbsentSocketAgainOnlyAfterTheIntervalAndTrustsOneSeen) {
  TempDir dir;
  const std::string socketPath = dir / "log";
  steady_clock::time_point now{std::chrono::hours(1)};
  SyslogProbe probe(socketPath, [&now] { return now; });

  EXPECT_FALSE(probe.reachable());
  writeFile(socketPath, "");
  EXPECT_FALSE(probe.reachable()) << "looked again before the interval passed";
  // The interval counts from the first look and the call in between does not restart it: 1 ms
  // short still answers false, the exact interval true.
  now += SyslogProbe::kRecheckInterval - std::chrono::milliseconds(1);
  EXPECT_FALSE(probe.reachable());
  now += std::chrono::milliseconds(1);
  EXPECT_TRUE(probe.reachable());

  // Once seen, syslog(3) is trusted to handle a daemon that went away.
  ASSERT_EQ(::unlink(socketPath.c_str()), 0);
  EXPECT_TRUE(probe.reachable());
}

TEST(SyslogProbe, FindsASocketThatIsThereFromTheStart) {
  TempDir dir;
  writeFile(dir / "log", "");
  // The clock never moves, so the first look cannot depend on an interval having passed.
  SyslogProbe probe(dir / "log", [] { return steady_clock::time_point{}; });
  EXPECT_TRUE(probe.reachable());
}

}  // namespace
}  // namespace platform
