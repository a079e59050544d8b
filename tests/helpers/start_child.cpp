// Starts the program it is given as its child, handing it its own standard
// handles, and then waits to be ended: the Windows parent whose end the
// server's watchdog must notice, in the process tests run under Wine. Ends
// with 2 when it cannot start the child.
#include <windows.h>

#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) return 2;
  // The child gets our standard handles, which must be inheritable for that.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring commandLine = L"\"" + std::wstring(arguments[1]) + L"\"";
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(arguments[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
    return 2;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  ::Sleep(INFINITE);
}
