#pragma once
// Live page 4: 23 computed values with their labels in two columns, the running minimum and
// maximum engine speed, the maximum throttle position and speed since the last reset (the
// space bar), the closed-loop status, the calculated horsepower, and the link figures:
// errors, the data rate over 3-second windows and the fill of the log's disk buffer.
//
// Each value is shown through its own picture from the form file, in bright white, placed
// so that it ends in column 9 (left column) or 50 (right column), followed by " = " and
// its label.
//
// The main menu starts it through shell::RunSummaryPage, on a cycle wired from the program and
// the program's page_counters.

#include <array>

#include "decode/value_table.hpp"
#include "logging/forms.hpp"
#include "pages/live_page.hpp"
#include "uikit/kit.hpp"

namespace gmecm::pages {

// The length of a rate window, seconds.
inline constexpr float kRateWindowSeconds = 3;

// What a value row shows: the value (slot of the ValueTable) on `row`, in the left or the
// right column.
struct SummarySlot {
  int row;
  int value;
  bool right;
};
inline constexpr std::array<SummarySlot, 23> kSummarySlots = {{
    {3, 64, false},  {4, 65, false},  {5, 66, false},  {6, 67, false},  {8, 68, false},
    {9, 69, false},  {10, 70, false}, {11, 71, false}, {13, 72, false}, {14, 73, false},
    {15, 87, false}, {16, 88, false}, {3, 74, true},   {4, 75, true},   {5, 76, true},
    {6, 77, true},   {8, 78, true},   {9, 79, true},   {10, 80, true},  {11, 81, true},
    {13, 82, true},  {14, 83, true},  {15, 84, true},
}};

// The trackers, since the page was entered or the space bar was last pressed. Until their
// first reading they are unset and their rows show no numbers.
struct SummaryTrackers {
  bool Set = false;  // a reading was taken since the entry or the reset
  float RpmMinimum = 0;
  float RpmMaximum = 0;       // value 64
  float ThrottleMaximum = 0;  // value 68, the throttle position in percent
  float SpeedMaximum = 0;     // value 67, in the unit the table holds
};

// Takes the engine speed, throttle position and vehicle speed of a good pack's values into
// the trackers; the first reading after a reset is both ends. The page takes readings only
// while the value table holds a good pack (decode::HoldsGoodPack).
void UpdateTrackers(SummaryTrackers& trackers, const decode::ValueSlots& values);

// One turn of the rate window at clock reading `now` (seconds since midnight): the window
// starts now while it is unset or no good pack came; after 3 s the rate is the packs
// counted over 3, the window moves on by 3 s and the count starts again. True when the rate
// is to be drawn: right after a window closed.
bool StepRateWindow(PageCounters& counters, float& good_pack_count, float now);

// The figures of the rows below the columns that come from outside the value table.
struct SummaryFigures {
  float SpeedUnit = 0;  // 0 mph; else km/h, and the maximum speed row says KPH
  float LastLinkError = 0;
  float ErrorCount = 0;
  float ExchangeCount = 0;  // the error line shows once this is above 0
  float BufferedCount = 0;  // log records waiting in the disk buffer
  float DiskBufferSize = 0;
};
SummaryFigures FiguresOf(const link::CycleContext& cycle);

// How far each value's row was drawn last time, so that a shorter text (a value back in its
// picture after an overflow "%") wipes what the longer one left.
struct SummaryDrawn {
  std::array<int, decode::kValueCount + 1> EndColumn{};
};

// The columns and the rows below them (all but the rate), changing only what differs from
// the screen. `values` is the value table while it holds a good pack; without one (nullptr)
// the labels stand beside blanks, and so do the closed-loop status and the horsepower.
void DrawSummary(uikit::Kit& kit, const logging::FormTables& forms,
                 const decode::ValueSlots* values, const SummaryTrackers& trackers,
                 const SummaryFigures& figures, SummaryDrawn& drawn);

// "       Data @ ###.##Hz" at row 24, column 30.
void DrawDataRate(uikit::Kit& kit, float rate);

// The page loop. Returns on "STOP" or a page digit, handed over in MessageText.
void SummaryPage(link::CycleContext& cycle, PageCounters& counters);

}  // namespace gmecm::pages
