#include "platform/directory_events.h"

#include <cerrno>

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
DirectoryEventsFailure readFailure() {
  if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_DELETE_PENDING) return {};
  return DirectoryEventsFailure{"ReadDirectoryChangesW", lastErrorAsErrno(), true};
}

// How often a directory that cannot be watched (a network share whose
// server does not tell of changes) is looked at.
constexpr DWORD kPollMilliseconds = 1000;

}  // namespace

struct DirectoryEvents::State {
  std::wstring fileName;
  OwnedHandle directory{INVALID_HANDLE_VALUE};
  OwnedHandle changed{nullptr};  // signalled when a read of changes completes
  OVERLAPPED overlapped{};
  alignas(DWORD) unsigned char buffer[16 * 1024];
  bool polling = false;  // the directory cannot be watched: look every second

  ~State() {
    // A read still under way writes into `buffer`: cancelled and waited for
    // before the buffer goes.
    if (!polling && directory.get() != INVALID_HANDLE_VALUE) {
      DWORD ignored = 0;
      if (::CancelIoEx(directory.get(), &overlapped))
        ::GetOverlappedResult(directory.get(), &overlapped, &ignored, TRUE);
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
    if (stopEvent == nullptr) return DirectoryEventsFailure{"CreateEvent", lastErrorAsErrno()};
    if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE))
      return DirectoryEventsFailure{"SetConsoleCtrlHandler", lastErrorAsErrno()};
  }
  OwnedState state(new State);
  state->fileName = wideFromUtf8(fileName);
  state->changed.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (state->changed.get() == nullptr) return DirectoryEventsFailure{"CreateEvent", lastErrorAsErrno()};
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory; FILE_FLAG_OVERLAPPED lets
  // the wait for its changes sit beside the wait for a stop request. Shared
  // all ways, so that the directory can still be renamed or removed.
  state->directory.reset(::CreateFileW(wideFromUtf8(directory).c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (state->directory.get() == INVALID_HANDLE_VALUE)
    return DirectoryEventsFailure{"CreateFile", lastErrorAsErrno(), true};
  if (!state->startRead()) {
    // Not every file system tells of changes (ERROR_INVALID_FUNCTION): look
    // every second instead.
    if (::GetLastError() != ERROR_INVALID_FUNCTION && ::GetLastError() != ERROR_NOT_SUPPORTED)
      return DirectoryEventsFailure{"ReadDirectoryChangesW", lastErrorAsErrno(), true};
    state->polling = true;
  }
  return DirectoryEvents(std::move(state));
}

Result<DirectoryEvents::Event, DirectoryEventsFailure> DirectoryEvents::next() {
  State& state = *state_;
  for (;;) {
    if (state.polling) {
      if (::WaitForSingleObject(stopEvent, kPollMilliseconds) == WAIT_OBJECT_0) return Event::kStopped;
      return Event::kChanged;
    }
    const HANDLE waits[2] = {state.changed.get(), stopEvent};
    const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) return Event::kStopped;
    if (woken != WAIT_OBJECT_0) return DirectoryEventsFailure{"WaitForMultipleObjects", lastErrorAsErrno()};
    DWORD bytes = 0;
    if (!::GetOverlappedResult(state.directory.get(), &state.overlapped, &bytes, FALSE)) return readFailure();
    const bool relevant = state.namesFile(bytes);
    // The next read starts before the caller looks, so nothing is missed.
    if (!state.startRead()) return readFailure();
    if (relevant) return Event::kChanged;
  }
}

}  // namespace platform
