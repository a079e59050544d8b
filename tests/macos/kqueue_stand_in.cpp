/*
 * Replaces the system's kqueue and kevent for the program it is linked into, so a test decides
 * what a watch sees. The test loads answers with script, the watch draws them through kevent, and
 * registered copies out what the watch asked for. One mutex guards all of this state, and script
 * leaves earlier registrations in place.
 */
#include "kqueue_stand_in.h"

#include <fcntl.h>

#include <cerrno>
#include <mutex>

namespace kqueue_stand_in {
namespace {

std::mutex guard;
std::vector<Answer> scripted;
std::size_t next = 0;
std::vector<struct kevent> registrations;

}  // namespace

void script(std::vector<Answer> answers) {
  const std::lock_guard<std::mutex> lock(guard);
  scripted = std::move(answers);
  next = 0;
}

std::vector<struct kevent> registered() {
  const std::lock_guard<std::mutex> lock(guard);
  return registrations;
}

Answer eventOf(uintptr_t ident, int16_t filter, uint32_t fflags) {
  Answer answer{1};
  EV_SET(&answer.event, ident, filter, 0, fflags, 0, nullptr);
  return answer;
}

}  // namespace kqueue_stand_in

using namespace kqueue_stand_in;

// A real descriptor, so that closing the queue is closing a descriptor.
extern "C" int kqueue(void) { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

extern "C" int kevent(int, const struct kevent* changes, int changeCount, struct kevent* events, int eventCount,
                      const struct timespec*) {
  const std::lock_guard<std::mutex> lock(guard);
  if (changeCount > 0) {
    registrations.insert(registrations.end(), changes, changes + changeCount);
    return 0;
  }
  // An empty script gives 0 at once; the timeout is ignored.
  if (scripted.empty() || eventCount < 1) return 0;
  // With two answers next goes 0, 1, 2 and stops, so the third wait rereads index 1.
  const Answer& answer = scripted[std::min(next, scripted.size() - 1)];
  if (next < scripted.size()) ++next;
  if (answer.result < 0) errno = answer.error;
  if (answer.result > 0) events[0] = answer.event;
  return answer.result;
}
