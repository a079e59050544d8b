/*
 * Copies all argc strings of argv, argv[0] included, into a vector.
 */
#include "platform/program_arguments.h"

namespace platform {

std::vector<std::string> programArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace platform
