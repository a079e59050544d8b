#include "app/entry.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  // UTF-8 from here on, whatever the system gave; the program's name is not an argument.
  const std::vector<std::string> words = platform::programArguments(argc, argv);
  return app::runServer({words.begin() + (words.empty() ? 0 : 1), words.end()});
}
