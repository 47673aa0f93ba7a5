// The calendar of the Shift+Tab hot key.

#include <array>
#include <cmath>
#include <string>

#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/field_editor.hpp"
#include "uikit/frame.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/number_text.hpp"
#include "uikit/window.hpp"
#include "util/one_based.hpp"

namespace gmecm::uikit {
namespace {

// Asks for a date and shows its month in a text window, with the weekdays down the side and one
// column per week. ShowCalendar repeats the question until a date passes its checks or F1 ends it,
// then hands the numbers to CalendarText. That takes the first weekday, month length and first
// week number from CalendarFor and builds nine rows of text. The month must be 1-12 by then,
// because it indexes the tables.
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "Oktober", "November", "December"};
constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<const char*, 9> kRowHeadings = {
    "Week", "", "Monday", "Tuesday", "Wednesday", "Thursday", "Fryday", "Saterday", "Sunday"};

int FloorDiv(int a, int b) {
  return static_cast<int>(std::floor(static_cast<double>(a) / b));
}

// A day or week number as its four-character cell.
std::string Cell(int number) {
  const std::string digits = std::to_string(number);
  // Both forms are four characters for numbers up to 99; with the gap of three that CalendarText
  // adds, a column is seven wide.
  return number < 10 ? "  " + digits + " " : " " + digits + " ";
}

}  // namespace

CalendarMonth CalendarFor(int month, int year) {
  CalendarMonth result;
  // The weekday of the 1st, counting March as month 1 of the shifted year.
  const int m = month <= 2 ? month + 10 : month - 2;
  const int y = month <= 2 ? year - 1 : year;
  const int c = FloorDiv(y, 100);
  const int r = y - 100 * c;
  // For 1 March 2024, m = 1, y = 2024, c = 20 and r = 24, so t = 2 + 506 + 5 + 20 + 24 + 1 = 558,
  // and 558 % 7 = 5 is Friday.
  const int t = static_cast<int>(std::floor(2.59f * static_cast<float>(m))) + FloorDiv(y, 4) +
                FloorDiv(c, 4) + c + r + 1;
  // Adding 7 keeps the remainder in 0-6 even for a negative t; 0 is Sunday, stored as 7 so that
  // weeks run from Monday.
  const int weekday = ((t % 7) + 7) % 7;
  result.first_weekday = weekday == 0 ? 7 : weekday;

  result.days = util::At(kMonthLengths, month - 1);
  if (month == 2) {
    // The shifted year ends in 99 exactly when the year is a century year.
    const int v = r == 99 ? c + 1 : year;
    // For a century year v is the century number: 1900 gives 19 and keeps 28 days, 2000 gives 20
    // and gets 29.
    if (v % 4 == 0) result.days = 29;
  }

  int before = 0;
  for (int k = 1; k < month; ++k) before += util::At(kMonthLengths, k - 1);
  float e = static_cast<float>(before);
  if (month > 2) e = e + 1.1f;
  const float f = e != 0.0f ? e + 0.94f : e;
  int week = static_cast<int>(std::floor(f / 7.0f + 0.865f));
  if (week == 0 && result.first_weekday <= 3) week = 1;
  result.first_week = week;
  return result;
}

std::string CalendarText(int day, int month, int year) {
  const CalendarMonth cal = CalendarFor(month, year);
  std::array<std::string, 9> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = kRowHeadings[i];
    rows[i].resize(10, ' ');
  }
  auto add = [](std::string& row, int number, bool marked) {
    row += "   ";
    row += marked ? "|D|$A6" + Cell(number) + "|R" : Cell(number);
  };

  int week = cal.first_week;
  // Weekday n sits in row n + 1, below the week numbers and an empty row. A month starting on
  // Wednesday (3) pads rows 1 to 3, and day 1 goes into row 4.
  for (int r = 1; r <= cal.first_weekday; ++r) util::At(rows, r) += "       ";
  add(rows[0], week, false);
  int r = cal.first_weekday + 1;
  for (int d = 1; d <= cal.days; ++d) {
    add(util::At(rows, r), d, d == day);
    // Without the second test, a month ending on Sunday would get a week number above an empty
    // column.
    if (++r > 8 && d < cal.days) {
      r = 2;
      add(rows[0], ++week, false);
    }
  }

  std::string text = util::At(kMonthNames, month - 1) + NumberText(static_cast<float>(year)) + "\r";
  for (const auto& row : rows) text += "\r" + row;
  return text;
}

void ShowCalendar(Kit& kit) {
  const auto [fg, bg] = ColoursOf(kit.KitColours, pair::kInfoBox);
  const auto [fault_fg, fault_bg] = ColoursOf(kit.KitColours, pair::kFaultBox);
  for (;;) {
    const std::string date = InputBox(kit, "Insurt Date  \r", fg, bg, "", 11, FieldKind::kDate, 3);
    if (date == EndCode("F2")) continue;
    if (date == EndCode("F1")) return;
    if (date == EndCode("F3") || date.size() != 11) {
      WaitMessage(kit, "Insurt data as DD-MM-EEJJ\r\r< Druk een toets >", fg, bg);
      continue;
    }
    // CalendarText marks the day by comparison only, so a day the month does not have leaves the
    // calendar unmarked.
    const int day = static_cast<int>(TextNumber(date.substr(0, 2)));
    const int month = static_cast<int>(TextNumber(date.substr(3, 2)));
    const int year = static_cast<int>(TextNumber(date.substr(date.size() - 5)));
    if (month < 1 || month > 12) {
      ErrorSound(kit);
      WaitMessage(kit, "Month must be 1-12 !", fault_fg, fault_bg);
      continue;
    }
    if (year <= 1582) {
      ErrorSound(kit);
      WaitMessage(kit, "No date before 1583 !\r\rIvm gregorian calendar.", fault_fg, fault_bg);
      continue;
    }
    OpenTextWindow(kit, CalendarText(day, month, year), fg, bg);
    WaitKey(kit);
    CloseWindow(kit);
    return;
  }
}

}  // namespace gmecm::uikit
