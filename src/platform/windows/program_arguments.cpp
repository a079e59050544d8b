#include "platform/program_arguments.h"

// After windows.h, which shellapi.h needs first.
#include "platform/windows/support.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Out of memory only: the C runtime's words are better than none.
  if (words == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace platform
