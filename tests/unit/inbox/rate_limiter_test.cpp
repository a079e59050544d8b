// The write rate limiter, driven by a clock the test sets.
#include "inbox/rate_limiter.h"

#include <vector>

#include <gtest/gtest.h>

namespace inbox {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// At `at` past the start, `calls` calls are made, of which `admitted` get through.
struct Step {
  std::chrono::milliseconds at;
  size_t calls;
  size_t admitted;
};

class WriteRateLimiterTest : public ::testing::Test {
 protected:
  void expectSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      now = start + step.at;
      size_t admitted = 0;
      for (size_t i = 0; i < step.calls; ++i) admitted += limiter.allowWrite();
      EXPECT_EQ(admitted, step.admitted) << "at " << step.at.count() << " ms";
    }
  }

  const Time start = Time{} + 20000 * 24h;
  Time now = start;
  WriteRateLimiter limiter{[this] { return now; }};
};

TEST_F(WriteRateLimiterTest, AdmitsAHundredThenRefusesUntilTheOldestIsSixtySecondsOld) {
  expectSteps({
      {0ms, 100, 100},
      {0ms, 5, 0},
      {59999ms, 1, 0},
      {60s, 101, 100},  // exactly 60 s old no longer counts
  });
}

TEST_F(WriteRateLimiterTest, RefusedCallsDoNotExtendTheWindow) {
  expectSteps({
      {0ms, 100, 100},
      {30s, 1000, 0},
      {60s, 101, 100},
  });
}

TEST_F(WriteRateLimiterTest, WindowSlidesOneAdmissionAtATime) {
  // One admission every half second, the last at 49.5 s.
  std::vector<Step> steps;
  for (int i = 0; i < 100; ++i) steps.push_back({i * 500ms, 1, 1});
  // At 60 s only the first has expired: 99 in the window, so one more fits.
  steps.insert(steps.end(), {{60s, 2, 1}, {60499ms, 1, 0}, {60500ms, 2, 1}});
  expectSteps(steps);
}

TEST_F(WriteRateLimiterTest, ClockSetBackKeepsLaterAdmissionsCounting) {
  // Admissions that now lie in the future count until the clock has passed
  // them by 60 s.
  expectSteps({
      {0ms, 100, 100},
      {-1h, 1, 0},
      {59999ms, 1, 0},
      {60s, 1, 1},
  });
}

TEST_F(WriteRateLimiterTest, ExpiresAdmissionsMadeAfterTheClockWentBack) {
  // The newest admissions carry the earliest times, so they expire first while
  // the older ones, stamped later, stay.
  expectSteps({
      {0ms, 50, 50},
      {-10min, 50, 50},
      {-10min, 1, 0},
      {-10min + 60s, 51, 50},
  });
}

}  // namespace
}  // namespace inbox
