/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and offers small path and
 * text helpers.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace testing_support {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", because `start` then equals the size and
  // no tail is added.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool exists(const std::string& path) {
  struct stat status;
  // lstat looks at the link itself, so a dangling one still counts.
  return ::lstat(path.c_str(), &status) == 0;
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

}  // namespace testing_support
