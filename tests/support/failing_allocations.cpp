#include "support/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace testing_support {

namespace {

// How many allocations of this thread succeed before one fails; -1 when
// none is to fail.
thread_local long allocationsBeforeTheFailure = -1;

}  // namespace

OneFailingAllocation::OneFailingAllocation(size_t succeeding) {
  allocationsBeforeTheFailure = static_cast<long>(succeeding);
}

OneFailingAllocation::~OneFailingAllocation() { allocationsBeforeTheFailure = -1; }

}  // namespace testing_support

// The replaceable global forms: the others (arrays, nothrow) call these.
void* operator new(std::size_t size) {
  using testing_support::allocationsBeforeTheFailure;
  if (allocationsBeforeTheFailure >= 0 && allocationsBeforeTheFailure-- == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
