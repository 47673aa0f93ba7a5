#pragma once
// The clock and calendar: local date and time, a monotonic clock and sleeping.
// SystemClock reads the real clock; ManualClock is moved by hand (tests).

#include <cstdint>
#include <string>

namespace gmecm::os {

struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  virtual std::int64_t MonotonicMicros() const = 0;
  virtual void Sleep(std::int64_t micros) = 0;
  // The clock's first local date, as days since 1970-01-01: the day its readings of
  // seconds since midnight count from.
  virtual std::int64_t FirstDay() const = 0;
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  LocalTime Now() const override;
  std::int64_t MonotonicMicros() const override;
  void Sleep(std::int64_t micros) override;
  std::int64_t FirstDay() const override { return first_day_; }

 private:
  std::int64_t first_day_;
};

// Starts at the given local time; Advance and Sleep move both clocks forward.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalTime start = {2026, 12, 21, 10, 0, 0, 0});
  LocalTime Now() const override;
  std::int64_t MonotonicMicros() const override { return elapsed_; }
  void Sleep(std::int64_t micros) override { Advance(micros); }
  void Advance(std::int64_t micros) { elapsed_ += micros > 0 ? micros : 0; }
  std::int64_t FirstDay() const override;
  void Set(LocalTime t);  // starts the clock afresh, its first day that of t

 private:
  LocalTime start_;
  std::int64_t elapsed_ = 0;
};

// Clock ticks per second of the PC timer the program's intervals are counted in.
inline constexpr double kTicksPerSecond = 18.2;

// Days since 1970-01-01 of a local date.
std::int64_t DayNumber(const LocalTime& t);

// Seconds since the midnight that began the clock's first day: the time of day on that
// day, and 86400 more for every midnight since, so that a run past midnight keeps counting.
double ExactSecondsSinceMidnight(const Clock& clock);
// The same in single precision, advancing in whole clock ticks.
float SecondsSinceMidnight(const Clock& clock);
// "mm-dd-yyyy".
std::string DateText(const Clock& clock);
// "hh:mm:ss", rounded to the nearest second.
std::string TimeText(const Clock& clock);

}  // namespace gmecm::os
