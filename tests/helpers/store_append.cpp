// store_append CONTENT [TITLE]: appends one row through the real InboxStore,
// with the shared directory from the environment, and prints "ok" and the ts,
// or the failure's code and message. Lets the tests run the store as a
// process of its own, for example under strace with injected faults.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "store/inbox_store.h"
#include "support/store_answer.h"

int main(int argc, char** argv) {
  // As the server does: a file-size limit then gives a short write to roll
  // back instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: store_append CONTENT [TITLE]\n");
    return 2;
  }
  std::optional<std::string> title;
  if (argc == 3) title = argv[2];
  store::InboxStore store;
  const store::AppendResult result = store.append(argv[1], title, "store_append", "1", "ok");
  std::printf("%s\n", testing_support::describe(result).c_str());
  return 0;
}
