// What the Windows implementations of the facilities share: paths and
// environment values turned between UTF-8 (the program's text everywhere)
// and UTF-16 (the system's), and Windows error codes turned into the errno
// values the layers above report. Included only by *_windows.cpp files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The errno value closest to a Windows error code (EIO when none is close).
int errnoFromWindowsError(DWORD error);
// The same for GetLastError().
int lastErrorAsErrno();

// An environment variable's value, read as UTF-16 so that no code page
// mangles it; nothing when it is unset.
std::optional<std::string> environmentValue(const wchar_t* name);

// The Windows handle behind a C runtime descriptor.
HANDLE handleOf(int fd);

}  // namespace platform
