#include "platform/process_lifetime.h"

#include <string>
#include <thread>

#include "platform/exit_guard.h"
#include "platform/windows/support.h"

// After <windows.h>, which it needs and does not include.
#include <tlhelp32.h>

namespace platform {

namespace {

// Set by the console handler, waited for by the watchdog.
HANDLE requestEvent = nullptr;
const char* requestName = "a request to stop";

const char* nameOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "console close";
    case CTRL_LOGOFF_EVENT: return "logoff";
    case CTRL_SHUTDOWN_EVENT: return "shutdown";
  }
  return "a console event";
}

// Runs on a thread of its own, which the system starts for the event. It
// hands the event to the watchdog and waits there: returning would let the
// system end the process at once for a closed console, in the middle of a
// row; the watchdog's guarded exit ends it instead.
BOOL WINAPI onConsoleEvent(DWORD event) {
  requestName = nameOf(event);
  ::SetEvent(requestEvent);
  ::Sleep(INFINITE);
  return TRUE;
}

// The parent's process id, from the system's process list; 0 when ours is
// not found.
DWORD parentProcessId() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return parent;
}

std::uint64_t creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

[[noreturn]] void parentGoneAtStartup(DWORD ppid, const Log& log) {
  log("parent already gone at startup (ppid=" + std::to_string(ppid) + "); exiting");
  exitProcess(0);
}

// Waits for the parent's exit (its handle is signalled when it ends) and for
// a request to stop, whichever comes first, and ends the process.
// Either may be missing (a null handle): without both there is nothing to
// wait for, and the thread just ends.
void watch(HANDLE parent, DWORD ppid, const Log& log) {
  HANDLE watched[2];
  DWORD count = 0;
  if (requestEvent) watched[count++] = requestEvent;
  if (parent) watched[count++] = parent;
  if (count == 0) return;
  const DWORD which = ::WaitForMultipleObjects(count, watched, FALSE, INFINITE);
  if (requestEvent && which == WAIT_OBJECT_0) {
    log(std::string("received ") + requestName + "; shutting down");
  } else {
    log("parent pid " + std::to_string(ppid) + " exited; shutting down");
  }
  exitProcess(0);
}

}  // namespace

int takeTerminationRequests() {
  // Ctrl-C, Ctrl-Break and a closed console come to the handler, never to
  // the default action that would end the process in the middle of a row.
  requestEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (requestEvent == nullptr) return -1;
  if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
    ::CloseHandle(requestEvent);
    requestEvent = nullptr;
    return -1;
  }
  return 0;
}

// Windows sends no signal for a closed reader or a file-size limit: a
// failed write is an error already.
void ignoreSignalsThatCutWrites() {}

void startParentWatchdog(int, const Log& log) {
  const DWORD ppid = parentProcessId();
  if (ppid == 0) {
    // Id 0 is the idle process, nobody's parent: we were started from
    // outside Windows' process tree (Wine from a Unix shell). There is no
    // parent to watch; the end of stdin still ends the session.
    std::thread(watch, nullptr, ppid, log).detach();
    log("no parent process to watch");
    return;
  }
  // SYNCHRONIZE to wait on it; the query right to tell a reused id apart.
  const HANDLE parent = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ppid);
  if (parent == nullptr) parentGoneAtStartup(ppid, log);
  // A process id is reused once its process has ended: a "parent" started
  // after us is some other process, and ours is gone.
  const std::uint64_t parentStarted = creationTime(parent);
  if (parentStarted == 0 || parentStarted > creationTime(::GetCurrentProcess())) parentGoneAtStartup(ppid, log);
  std::thread(watch, parent, ppid, log).detach();
  log("watching parent pid " + std::to_string(ppid));
}

}  // namespace platform
