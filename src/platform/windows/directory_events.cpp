#include "platform/directory_events.h"

#include "platform/windows/support.h"

namespace platform {

namespace {

// Set by the console handler, waited for beside the directory's changes.
HANDLE stopEvent = nullptr;

// Runs on a thread the system starts for the event. It hands the request to
// the waiting thread and stays: returning from a closed console's event
// would let the system end the process at once, in the middle of a drain;
// the main thread ends it once the step under way is finished.
BOOL WINAPI onConsoleEvent(DWORD) {
  ::SetEvent(stopEvent);
  ::Sleep(INFINITE);
  return TRUE;
}

// Why a read of the directory's changes failed (its error in GetLastError):
// the directory went away under the watch, or the call failed.
Result<DirectoryEvents::Event, DirectoryEventsFailure> readFailure() {
  if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_DELETE_PENDING)
    return DirectoryEvents::Event::kGone;
  return DirectoryEventsFailure{"ReadDirectoryChangesW", lastSystemError(), true};
}

// Which directory a handle is: its volume and file index.
FileIdentity identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return platform::identityOf(info);
}

// How often a directory that cannot be watched (a network share whose
// server does not tell of changes) is looked at.
constexpr DWORD kPollMilliseconds = 1000;

}  // namespace

struct DirectoryEvents::State {
  std::wstring directoryPath;
  std::wstring fileName;
  OwnedHandle directory{INVALID_HANDLE_VALUE};
  OwnedHandle changed{nullptr};  // signalled when a read of changes completes
  OVERLAPPED overlapped{};
  alignas(DWORD) unsigned char buffer[16 * 1024];
  bool polling = false;  // the directory cannot be watched: look every second
  bool gone = false;     // it went away: the next wait is for its return

  ~State() { stopReading(); }

  // A read still under way writes into `buffer`: cancelled and waited for
  // before the buffer or the handle goes.
  void stopReading() {
    if (!polling && directory.get() != INVALID_HANDLE_VALUE) {
      DWORD ignored = 0;
      if (::CancelIoEx(directory.get(), &overlapped))
        ::GetOverlappedResult(directory.get(), &overlapped, &ignored, TRUE);
    }
  }

  // The directory at the path, opened to watch it; the error in GetLastError
  // when there is none. FILE_FLAG_BACKUP_SEMANTICS opens a directory;
  // FILE_FLAG_OVERLAPPED lets the wait for its changes sit beside the wait
  // for a stop request. Shared all ways, so that the directory can still be
  // renamed or removed.
  HANDLE openDirectory() const {
    return ::CreateFileW(directoryPath.c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  }

  // Whether the directory watched still stands at its path.
  bool stillAtPath() const {
    const OwnedHandle atPath(openDirectory());
    return atPath.get() != INVALID_HANDLE_VALUE && identityOf(atPath.get()) == identityOf(directory.get());
  }

  // Waits for a directory at the path, looking every second, and watches it.
  Result<Event, DirectoryEventsFailure> awaitReturn(HANDLE stop) {
    stopReading();
    directory.reset(INVALID_HANDLE_VALUE);
    for (;;) {
      if (::WaitForSingleObject(stop, kPollMilliseconds) == WAIT_OBJECT_0) return Event::kStopped;
      directory.reset(openDirectory());
      if (directory.get() == INVALID_HANDLE_VALUE) continue;
      gone = false;
      // As when it was first opened: a file system that does not tell of
      // changes is looked at every second.
      polling = !startRead();
      return Event::kChanged;
    }
  }

  // Starts the next read of the directory's changes; false, with the error
  // left in GetLastError, when the directory cannot be watched.
  bool startRead() {
    ::ResetEvent(changed.get());
    overlapped = OVERLAPPED{};
    overlapped.hEvent = changed.get();
    // The changes that a save, an emptying, a replacement or a removal make.
    constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    return ::ReadDirectoryChangesW(directory.get(), buffer, sizeof buffer, FALSE, kChanges, nullptr, &overlapped,
                                   nullptr);
  }

  // Whether the completed read names the file; an overflow (nothing
  // recorded) counts, since changes were lost.
  bool namesFile(DWORD bytes) const {
    if (bytes == 0) return true;
    for (DWORD at = 0;;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
      const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      // Names are compared as the file system does: without regard to case.
      if (::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), fileName.data(),
                                 static_cast<int>(fileName.size()), TRUE) == CSTR_EQUAL)
        return true;
      if (record->NextEntryOffset == 0) return false;
      at += record->NextEntryOffset;
    }
  }
};

void DirectoryEvents::DeleteState::operator()(State* state) const { delete state; }

Result<DirectoryEvents, DirectoryEventsFailure> DirectoryEvents::open(const std::string& directory,
                                                                      const std::string& fileName) {
  if (stopEvent == nullptr) {
    // Manual reset: once asked to stop, every later wait sees it too.
    stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopEvent == nullptr) return DirectoryEventsFailure{"CreateEvent", lastSystemError()};
    if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE))
      return DirectoryEventsFailure{"SetConsoleCtrlHandler", lastSystemError()};
  }
  OwnedState state(new State);
  state->fileName = wideFromUtf8(fileName);
  state->changed.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (state->changed.get() == nullptr) return DirectoryEventsFailure{"CreateEvent", lastSystemError()};
  state->directoryPath = wideFromUtf8(directory);
  state->directory.reset(state->openDirectory());
  if (state->directory.get() == INVALID_HANDLE_VALUE)
    return DirectoryEventsFailure{"CreateFile", lastSystemError(), true};
  if (!state->startRead()) {
    // Not every file system tells of changes (ERROR_INVALID_FUNCTION): look
    // every second instead.
    if (::GetLastError() != ERROR_INVALID_FUNCTION && ::GetLastError() != ERROR_NOT_SUPPORTED)
      return DirectoryEventsFailure{"ReadDirectoryChangesW", lastSystemError(), true};
    state->polling = true;
  }
  return DirectoryEvents(std::move(state));
}

Result<DirectoryEvents::Event, DirectoryEventsFailure> DirectoryEvents::next() {
  State& state = *state_;
  if (state.gone) return state.awaitReturn(stopEvent);
  const auto goneOrFailed = [&] {
    auto failure = readFailure();
    if (failure && *failure == Event::kGone) state.gone = true;
    return failure;
  };
  for (;;) {
    if (state.polling) {
      if (::WaitForSingleObject(stopEvent, kPollMilliseconds) == WAIT_OBJECT_0) return Event::kStopped;
      if (!state.stillAtPath()) {
        state.gone = true;
        return Event::kGone;
      }
      return Event::kChanged;
    }
    const HANDLE waits[2] = {state.changed.get(), stopEvent};
    // A directory removed while a file in it is held open (the follower's own
    // lock file) may tell of its files going and then of nothing more: each
    // change, and each second without one, the path is looked at again.
    const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, kPollMilliseconds);
    if (woken == WAIT_OBJECT_0 + 1) return Event::kStopped;
    if (woken != WAIT_OBJECT_0 && woken != WAIT_TIMEOUT)
      return DirectoryEventsFailure{"WaitForMultipleObjects", lastSystemError()};
    if (!state.stillAtPath()) {
      state.gone = true;
      return Event::kGone;
    }
    if (woken == WAIT_TIMEOUT) continue;
    DWORD bytes = 0;
    if (!::GetOverlappedResult(state.directory.get(), &state.overlapped, &bytes, FALSE)) return goneOrFailed();
    const bool relevant = state.namesFile(bytes);
    // The next read starts before the caller looks, so nothing is missed.
    if (!state.startRead()) return goneOrFailed();
    if (relevant) return Event::kChanged;
  }
}

}  // namespace platform
