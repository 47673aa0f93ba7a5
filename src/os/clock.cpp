/*
 * Reads local and monotonic time from the system, or from a start time moved by hand, and turns it
 * into day numbers, seconds and text. The functions at the end go through the Clock interface, so
 * they work alike on both clocks. ManualClock adds its elapsed time as microseconds since 1970,
 * which carries correctly over days, months and years.
 */
#include "os/clock.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "os/signals.hpp"

namespace gmecm::os {
namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts a leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before the division. The last day of an era, 146096, gives
  // 145999 / 365 = 399; without the final term it would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

std::int64_t ToMicros(const LocalTime& t) {
  const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
  return ((days * 24 + t.hour) * 60 + t.minute) * 60'000'000LL + t.second * 1'000'000LL +
         t.microsecond;
}

LocalTime FromMicros(std::int64_t us) {
  LocalTime t;
  std::int64_t days = us / 86'400'000'000LL;
  std::int64_t rest = us % 86'400'000'000LL;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 microsecond becomes
  // day -1 at 23:59:59.999999.
  if (rest < 0) {
    rest += 86'400'000'000LL;
    --days;
  }
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3'600'000'000LL);
  t.minute = static_cast<int>(rest / 60'000'000LL % 60);
  t.second = static_cast<int>(rest / 1'000'000LL % 60);
  t.microsecond = static_cast<int>(rest % 1'000'000LL);
  return t;
}

}  // namespace

std::int64_t DayNumber(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day);
}

// The first day is fixed at construction, so a clock made at 23:50 reads past 86400 seconds after
// midnight and does not start again at 0.
SystemClock::SystemClock() : first_day_(DayNumber(SystemClock::Now())) {}

LocalTime SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second, which the system may report as 60, is held at 59.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return t;
}

std::int64_t SystemClock::MonotonicMicros() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void SystemClock::Sleep(std::int64_t micros) {
  if (micros <= 0) return;
  // nanosleep writes the time still left back into ts, so a sleep interrupted by another signal
  // goes on for the remainder only.
  timespec ts{static_cast<time_t>(micros / 1'000'000),
              static_cast<long>(micros % 1'000'000) * 1000};
  // A quit signal ends the sleep: a beep or a pause never holds it up.
  while (nanosleep(&ts, &ts) != 0) {
    if (errno != EINTR || QuitRequested()) return;
  }
}

ManualClock::ManualClock(LocalTime start) : start_(start) {}

LocalTime ManualClock::Now() const {
  return FromMicros(ToMicros(start_) + elapsed_);
}

std::int64_t ManualClock::FirstDay() const {
  return DayNumber(start_);
}

void ManualClock::Set(LocalTime t) {
  start_ = t;
  // The monotonic reading is this same counter, so it starts again from 0 as well.
  elapsed_ = 0;
}

double ExactSecondsSinceMidnight(const Clock& clock) {
  const LocalTime t = clock.Now();
  const double days = static_cast<double>(DayNumber(t) - clock.FirstDay());
  return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
}

float SecondsSinceMidnight(const Clock& clock) {
  const double seconds = ExactSecondsSinceMidnight(clock);
  // Whole ticks only: 1.0 s is 18.2 ticks, cut to 18, and reads as about 0.989 s.
  const double ticks = std::floor(seconds * kTicksPerSecond);
  return static_cast<float>(ticks / kTicksPerSecond);
}

std::string DateText(const Clock& clock) {
  const LocalTime t = clock.Now();
  char buf[16];
  // The remainders hold the fields to two, two and four digits, so the text fits buf.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string TimeText(const Clock& clock) {
  LocalTime t = clock.Now();
  if (t.microsecond >= 500'000) {
    // Round to the nearest second; 23:59:59.5 stays on today's last second.
    const int total = t.hour * 3600 + t.minute * 60 + t.second + 1;
    if (total < 86400) {
      // 12:59:59.6 gives a total of 46800, which is written as 13:00:00.
      t.hour = total / 3600;
      t.minute = total / 60 % 60;
      t.second = total % 60;
    }
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace gmecm::os
