// What wakes a program that keeps running until it is stopped: a change of
// one file in a directory (made, written, emptied, replaced or removed),
// seen through the system's directory watch (inotify on Linux, kqueue on macOS,
// ReadDirectoryChangesW on Windows, or a look every second where a
// directory cannot be watched), and the requests to stop (SIGINT, SIGTERM
// and SIGHUP; Ctrl-C, Ctrl-Break and a closed console on Windows), taken as
// events so that the program ends cleanly between two of its steps.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// Why the directory cannot be watched: the failing call and its error.
struct DirectoryEventsFailure {
  const char* call = nullptr;
  SystemError error{0};
  bool onDirectory = false;  // the call was made on the directory (its path names it)
};

class DirectoryEvents {
 public:
  // Takes the stop requests and starts watching `fileName` in `directory`;
  // a change from here on is never missed, so the caller looks at the file
  // after this, not before.
  static Result<DirectoryEvents, DirectoryEventsFailure> open(const std::string& directory,
                                                              const std::string& fileName);

  enum class Event {
    kChanged,  // the file may have changed (or events were lost)
    kStopped,  // a request to stop arrived
    kGone,     // the directory was removed or moved away
  };
  // Waits for the next event. After kGone it waits for a directory to stand
  // at the path again (looking every second), watches that one and says
  // kChanged, or kStopped when a stop request comes first.
  Result<Event, DirectoryEventsFailure> next();

  struct State;  // the system's handles

 private:
  // Only the system's source knows the State whole, so it alone deletes one;
  // moving and destroying a DirectoryEvents need nothing more.
  struct DeleteState {
    void operator()(State* state) const;
  };
  using OwnedState = std::unique_ptr<State, DeleteState>;

  explicit DirectoryEvents(OwnedState state) : state_(std::move(state)) {}

  OwnedState state_;
};

}  // namespace platform
