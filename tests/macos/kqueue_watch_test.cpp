// macOS's kqueue watches (platform/macos/process_lifetime.cpp and
// directory_events.cpp), built and run here on Linux against the kqueue
// stand-in, whose answers each test scripts. Each runs in a child: the
// watches take over the stop signals of their process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "kqueue_stand_in.h"
#include "platform/directory_events.h"
#include "platform/process_lifetime.h"
#include "support/child.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using kqueue_stand_in::eventOf;

// A queue that fails for good (here EBADF) is given up with one log line: the
// watch then looks for the parent and the stop requests every 200 ms instead
// of spinning, and a SIGTERM still stops the server cleanly.
TEST(MacosKqueueWatch, AFailingQueueIsGivenUpForThePollAndAStopStillEndsTheServer) {
  testing_support::Child server([](int report) {
    kqueue_stand_in::script({{-1, EBADF}});
    const auto log = [report](std::string_view line) { testing_support::writeAllTo(report, std::string(line) + "\n"); };
    platform::startParentWatchdog(platform::takeTerminationRequests(), log);
    for (;;) ::pause();
  });
  EXPECT_EQ(server.read(5000), "watching parent pid " + std::to_string(::getpid()));
  EXPECT_EQ(server.read(5000), "kevent: Bad file descriptor; watching the parent and the stop requests every 200 ms "
                               "instead");
  ::kill(server.pid(), SIGTERM);
  const std::optional<std::string> stopped = server.read(5000);
  EXPECT_EQ(stopped, "received SIGTERM; shutting down");
  // Not stopped, the child is killed as the test ends.
  if (stopped) {
    EXPECT_EQ(server.wait(), 0);
  }
}

// The directory's writes say no entry's name: one wakes the watch only when
// the inbox at the path is made, removed or replaced, not for another file
// beside it (a database's temporary files in the notes app's container).
TEST(MacosKqueueWatch, TheDirectoryWakesTheWatchOnlyForTheInbox) {
  const std::optional<std::string> seen = testing_support::runInChild([] {
    testing_support::TempDir dir;
    auto events = platform::DirectoryEvents::open(dir.path(), "inbox-pending.jsonl");
    if (!events) return std::string("open failed");
    // The directory is the first vnode registered.
    uintptr_t directory = 0;
    for (const struct kevent& registration : kqueue_stand_in::registered())
      if (registration.filter == EVFILT_VNODE) {
        directory = registration.ident;
        break;
      }
    const struct {
      const char* step;
      void (*change)(const testing_support::TempDir&);
    } steps[] = {
        {"another file made", [](const auto& d) { testing_support::writeFile(d / "notes.db-wal", "x"); }},
        {"the inbox made", [](const auto& d) { testing_support::writeFile(d / "inbox-pending.jsonl", ""); }},
        {"another file removed", [](const auto& d) { ::unlink((d / "notes.db-wal").c_str()); }},
        {"the inbox replaced", [](const auto& d) {
           testing_support::writeFile(d / "new", "");
           ::rename((d / "new").c_str(), (d / "inbox-pending.jsonl").c_str());
         }},
        {"the inbox removed", [](const auto& d) { ::unlink((d / "inbox-pending.jsonl").c_str()); }},
    };
    std::string seen;
    for (const auto& step : steps) {
      step.change(dir);
      // The directory's write, then a stop request, which ends the wait when
      // the write did not.
      kqueue_stand_in::script({eventOf(directory, EVFILT_VNODE, NOTE_WRITE), eventOf(SIGTERM, EVFILT_SIGNAL)});
      auto event = events->next();
      seen += std::string(step.step) + ": " +
              (!event ? "failed" : *event == platform::DirectoryEvents::Event::kChanged ? "woken" : "slept") + "; ";
    }
    return seen;
  });
  EXPECT_EQ(seen, "another file made: slept; the inbox made: woken; another file removed: slept; "
                  "the inbox replaced: woken; the inbox removed: woken; ");
}

}  // namespace
