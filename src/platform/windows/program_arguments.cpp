#include "platform/program_arguments.h"

#include <algorithm>
#include <optional>

#include "platform/windows/support.h"

namespace platform {

namespace {

// The words of a plain command line, split as CommandLineToArgvW splits
// it: the program's path first, taken as it is between quotes when quoted,
// then words at runs of spaces and tabs, backslashes kept (they escape
// nothing but a quote). Nothing for any other line (a quote among the
// words, a line that is empty or starts with a space, whose first word
// follows rules of its own): those go to CommandLineToArgvW itself. Hosts
// start the server with such a plain line, and SHELL32 is then not loaded.
std::optional<std::vector<std::string>> plainWords(std::wstring_view line) {
  constexpr std::wstring_view kSpace = L" \t";
  constexpr size_t kNone = std::wstring_view::npos;
  if (line.empty() || kSpace.find(line.front()) != kNone) return std::nullopt;
  std::vector<std::string> words;
  size_t rest = 0;
  if (line.front() == L'"') {
    const size_t closing = line.find(L'"', 1);
    if (closing == kNone || closing == 1 || (closing + 1 < line.size() && kSpace.find(line[closing + 1]) == kNone))
      return std::nullopt;
    words.push_back(utf8FromWide(line.substr(1, closing - 1)));
    rest = closing + 1;
  }
  if (line.find(L'"', rest) != kNone) return std::nullopt;
  for (size_t at = line.find_first_not_of(kSpace, rest); at != kNone; at = line.find_first_not_of(kSpace, at)) {
    const size_t end = std::min(line.find_first_of(kSpace, at), line.size());
    words.push_back(utf8FromWide(line.substr(at, end - at)));
    at = end;
  }
  return words;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  const wchar_t* line = ::GetCommandLineW();
  if (std::optional<std::vector<std::string>> plain = plainWords(line)) return std::move(*plain);
  using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  static const Split split = systemCall<Split>(L"shell32.dll", "CommandLineToArgvW");
  int count = 0;
  LPWSTR* words = split ? split(line, &count) : nullptr;
  // Out of memory, or no SHELL32: the C runtime's words are better than none.
  if (words == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace platform
