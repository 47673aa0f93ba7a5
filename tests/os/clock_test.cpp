/*
 * Checks that the seconds count starts at the midnight before a clock's start and runs on over
 * later midnights instead of falling back to 0, while the date and time texts do move to the new
 * day. A ManualClock is set and advanced by hand for exact results; the system clock can only be
 * held to bounds.
 */
#include "os/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gmecm::os {
namespace {

// Advance takes microseconds.
constexpr std::int64_t kSecond = 1'000'000;

TEST(Clock, SecondsSinceMidnightKeepCountingPastEachMidnight) {
  struct Case {
    const char* name;
    LocalTime start;
    std::int64_t later_seconds;
    double expected;  // seconds since the midnight before the start
  };
  // 23:59:50 is second 86390, so 15 s later the count is 86405, not 5.
  const Case cases[] = {
      {"the same day", {2026, 12, 21, 10, 0, 0, 0}, 5, 36005},
      {"just before midnight", {2026, 12, 21, 23, 59, 50, 0}, 9, 86399},
      {"just past midnight", {2026, 12, 21, 23, 59, 50, 0}, 15, 86405},
      {"into the new year", {2026, 12, 31, 23, 59, 59, 500'000}, 1, 86400.5},
      {"past two midnights", {2026, 12, 21, 12, 0, 0, 0}, 2 * 86400, 43200 + 2 * 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock(c.start);
    clock.Advance(c.later_seconds * kSecond);
    EXPECT_DOUBLE_EQ(ExactSecondsSinceMidnight(clock), c.expected);
    // The single-precision reading is the same count in whole clock ticks.
    const float ticks =
        static_cast<float>(std::floor(c.expected * kTicksPerSecond) / kTicksPerSecond);
    EXPECT_FLOAT_EQ(SecondsSinceMidnight(clock), ticks);
  }
}

TEST(Clock, ReadingsAcrossMidnightNeverStepBack) {
  ManualClock clock({2026, 12, 21, 23, 59, 50, 0});
  float last = SecondsSinceMidnight(clock);
  for (int i = 0; i < 400; ++i) {  // 20 s in steps of 50 ms
    clock.Advance(50'000);
    const float now = SecondsSinceMidnight(clock);
    EXPECT_GE(now, last) << "after " << (i + 1) * 50 << " ms";
    // A step is 0.05 s, but readings come in whole ticks, and floats near 86400 are 1/128 s apart,
    // so a single rise may be larger than the step.
    EXPECT_LT(now - last, 0.12f) << "after " << (i + 1) * 50 << " ms";
    last = now;
  }
  // The calendar itself moves on to the new day.
  EXPECT_EQ(DateText(clock), "12-22-2026");
  EXPECT_EQ(TimeText(clock), "00:00:10");
}

TEST(Clock, TheSystemClockCountsFromItsFirstDay) {
  const SystemClock clock;
  EXPECT_EQ(clock.FirstDay(), DayNumber(clock.Now()));
  const double seconds = ExactSecondsSinceMidnight(clock);
  EXPECT_GE(seconds, 0.0);
  // The bound is two days, since a run begun just before midnight may read the clock after it,
  // when the count is already past 86400.
  EXPECT_LT(seconds, 2 * 86400.0);
}

}  // namespace
}  // namespace gmecm::os
