// What the kqueue stand-in (kqueue/sys/event.h) answers: every registration
// is kept and succeeds; each wait takes the next scripted answer, and the
// last one is given again and again once the script is at its end (a
// persistent error).
#pragma once

#include <sys/event.h>

#include <vector>

namespace kqueue_stand_in {

struct Answer {
  int result;  // what kevent returns: 1 with `event`, 0, or -1 with `error`
  int error = 0;
  struct kevent event = {};
};

void script(std::vector<Answer> answers);
std::vector<struct kevent> registered();

// An answer with one event.
Answer eventOf(uintptr_t ident, int16_t filter, uint32_t fflags = 0);

}  // namespace kqueue_stand_in
