/*
 * Appends "(1)" to each name and joins them with " and "; an empty list gives an empty string.
 */
#include "platform/user_manual.h"

namespace platform {

std::string manualsOf(std::initializer_list<std::string_view> programs) {
  std::string pages;
  for (const std::string_view program : programs) {
    if (!pages.empty()) pages += " and ";
    pages.append(program).append("(1)");
  }
  return pages;
}

}  // namespace platform
