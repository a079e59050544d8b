// An allocation made to fail, for tests of what the code does when memory
// runs out: the unit tests' operator new throws std::bad_alloc for the one
// allocation of the calling thread that a test names.
#pragma once

#include <cstddef>

namespace testing_support {

// While one lives, this thread's next `succeeding` allocations succeed, the
// one after them fails, and any later ones succeed again.
class OneFailingAllocation {
 public:
  explicit OneFailingAllocation(size_t succeeding);
  ~OneFailingAllocation();
  OneFailingAllocation(const OneFailingAllocation&) = delete;
  OneFailingAllocation& operator=(const OneFailingAllocation&) = delete;
};

}  // namespace testing_support
