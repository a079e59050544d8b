// Small helpers for the files a test writes and reads back whole, and for
// the text in them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The whole content of a file, or nothing when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file's content with `content`, creating it when missing.
void writeFile(const std::string& path, const std::string& content);
// The lines of `text` without their LFs, and after them a last line that
// has none (a torn tail) as it is.
std::vector<std::string> splitLines(const std::string& text);
// Whether anything (a link included, not followed) is at `path`.
bool exists(const std::string& path);

// The parts joined. (Written out because GCC 12 at -O3 warns falsely,
// -Wrestrict, on a literal plus a temporary string.)
std::string cat(std::initializer_list<std::string_view> parts);

}  // namespace testing_support
