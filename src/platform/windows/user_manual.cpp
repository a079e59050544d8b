#include "platform/user_manual.h"

#include <string_view>

namespace platform {

namespace {

// The guide each program's help text names: the server's is about adding it
// to a host, mirrow-inbox's about itself.
std::string_view guideOf(std::string_view program) { return program == "mirrow-mcp" ? "hosts" : program; }

}  // namespace

// Windows has no `man`: the zip and the bundle carry the guides in docs\.
std::string manualsOf(std::initializer_list<std::string_view> programs) {
  std::string guides;
  for (const std::string_view program : programs) {
    if (!guides.empty()) guides += " and ";
    guides.append("docs\\").append(guideOf(program)).append(".md");
  }
  return guides + " in the zip's or the bundle's folder";
}

}  // namespace platform
