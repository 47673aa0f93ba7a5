#pragma once
// The utilities the hot keys open wherever GetKey waits: a calendar (Shift+Tab), a print
// of the text screen on port 1-3 (Shift+F1..F3), a memory report (Shift+F10); and the
// picker of the characters 128-255 that the field editor opens with Tab.

#include <array>
#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// Asks for a date (dd-mm-yyyy) and shows its month, the day reversed on brown.
void ShowCalendar(Kit& kit);

// One month of the calendar.
struct CalendarMonth {
  int first_weekday = 1;  // of the 1st: 1 Monday .. 7 Sunday
  int days = 31;
  int first_week = 1;  // the week number of the first column
};
// Month 1-12 of a year after 1582.
CalendarMonth CalendarFor(int month, int year);
// The calendar window's text: "Month Year", an empty line and the nine rows (week
// numbers, an empty row, Monday..Sunday), lines separated by carriage returns.
std::string CalendarText(int day, int month, int year);

// Prints the 25 rows of the text screen on port "1", "2" or "3" (the destination in
// kit.printers). The screen is left as it was; a printer that cannot be reached gives a
// fault box saying why.
void ScreenPrint(Kit& kit, std::string_view port);

// Four lines of memory figures; closes after 10 seconds or a key.
void ShowMemory(Kit& kit);

// The four figures the memory report shows, in its order (String, Numeriek, Stack, Heap).
std::array<double, 4> MemoryFigures();

// A window of the characters 128-255 under the cursor; returns the picked character, or
// an empty text for Esc or F1.
std::string PickCharacter(Kit& kit, int foreground, int background);

// Puts ShowCalendar, ScreenPrint and ShowMemory into kit.hot_keys.
void InstallHotKeys(Kit& kit);

}  // namespace gmecm::uikit
