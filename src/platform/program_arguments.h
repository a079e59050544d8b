// The program's command line as the layers above read it: UTF-8 words, the
// program's name first, whatever the system's own form of it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// `argv` as UTF-8 words. On Linux and macOS the words as given. On Windows
// the UTF-16 command line the system keeps, split by the system's rules
// (CommandLineToArgvW): the C runtime's `argv` holds the words in the ANSI
// code page, which turns "é" into another letter and "日本語" into "???".
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace platform
