/*
 * Runs the live fuel-trim page: a turn makes one acquisition cycle, adds a newly arrived good pack
 * to the statistics, handles at most one key of the page and redraws. CellPage keeps the
 * statistics, view and filters in the caller's CellPageState, so they outlast a visit to the page.
 * DrawCells paints the list of visited cells or one bank's RPM by load grid, then the filter rows.
 * The drawing helpers pad their text with blanks, because a shorter text would otherwise leave the
 * tail of the older one on the screen.
 */
#include "pages/cell_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "uikit/menu.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"
#include "video/text_screen.hpp"

namespace gmecm::pages {
namespace {

using decode::CellFigures;
using decode::CellFilter;
using decode::CellStatistics;

// Lean and rich: the page's letters on the fault box's and the menu's backgrounds.
constexpr uikit::RolePair kLean = {uikit::role::J, uikit::role::D};
constexpr uikit::RolePair kRich = {uikit::role::J, uikit::role::B};
constexpr uikit::RolePair kCurrent = uikit::pair::kTitle;

constexpr int kHalfWidth = 39;  // a list entry; the halves begin in columns 2 and 42
// Rows 5 to 22 less the bottom one: 22 - 5 + 1 - 1 = 17 cells to a half.
constexpr int kListRows = kLastCellRow - kFirstCellRow + 1 - 1;  // the last row says more
constexpr int kGridLabelWidth = 7;
// Column 9: the load label takes columns 2 to 8.
constexpr int kGridColumn = 2 + kGridLabelWidth;  // the first RPM column
constexpr int kGridCellWidth = 4;

std::string Fit(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Fills from `column` to the right edge with text and blanks. `column` may be at most kColumns +
// 1, where the width is 0; further right it would turn negative and wrap in the cast.
void PutRow(uikit::Kit& kit, int row, int column, std::string_view text) {
  PutChanged(kit, row, column, Fit(text, static_cast<std::size_t>(video::kColumns - column + 1)));
}

// Cuts at 95 characters, the buffer less its ending null. A std::string argument has to go in as
// c_str().
template <typename... Args>
std::string Format(const char* format, Args... args) {
  std::array<char, 96> text{};
  std::snprintf(text.data(), text.size(), format, args...);
  return text.data();
}

// The mean trim to a tenth, without the sign of a negative zero.
double TrimShown(const CellFigures& f) {
  // A mean of -0.04 rounds to -0.0, which "%+" would print with a minus. It compares equal to 0,
  // so plain 0 is returned and shows as "+0.0".
  const double tenths = std::round(f.TrimMean * 10) / 10;
  return tenths == 0 ? 0 : tenths;
}

// ToneOf is given the figures themselves, not the rounded trim that is printed.
uikit::RolePair TrimColours(const CellFigures& f) {
  switch (decode::ToneOf(f)) {
    case decode::TrimTone::kLean:
      return kLean;
    case decode::TrimTone::kRich:
      return kRich;
    case decode::TrimTone::kNone:
    case decode::TrimTone::kNearZero:
      break;
  }
  return uikit::pair::kText;
}

// One entry of the list: the mark, the cell, samples, BLM, INT, trim, knock events.
void PutListEntry(uikit::Kit& kit, int row, int column, int cell, const CellFigures& f,
                  bool current) {
  // The pieces are 12, 14, 7 and 6 wide, 39 in all, which is kHalfWidth; a wider format has to
  // move the offsets 12, 26 and 33 with it. Only the first piece takes the colour of the current
  // cell.
  uikit::SetColour(kit, current ? kCurrent : uikit::pair::kText);
  PutChanged(kit, row, column, Format("%c%3d%8d", current ? '>' : ' ', cell, f.Samples));
  // A visited cell may have no samples: blanks of the same width stand in for its means and trim,
  // while its knock events are still shown.
  const std::string trims =
      f.Samples > 0 ? Format("%7.1f%7.1f", f.BlmMean, f.IntMean) : std::string(14, ' ');
  uikit::SetColour(kit, uikit::pair::kText);
  PutChanged(kit, row, column + 12, trims);
  uikit::SetColour(kit, TrimColours(f));
  PutChanged(kit, row, column + 26,
             f.Samples > 0 ? Format("%+7.1f", TrimShown(f)) : std::string(7, ' '));
  uikit::SetColour(kit, uikit::pair::kText);
  PutChanged(kit, row, column + 33, Format("%6ld", f.KnockEvents));
}

void PutBlankEntry(uikit::Kit& kit, int row, int column, std::string_view text = "") {
  uikit::SetColour(kit, uikit::pair::kText);
  PutChanged(kit, row, column, Fit(text, kHalfWidth));
}

// The visited cells of `bank`, in order.
std::vector<int> VisitedCells(const CellStatistics& stats, int bank) {
  std::vector<int> cells;
  for (int cell = 0; cell < decode::kEcmCellCount; ++cell)
    if (stats.EcmCell(bank, cell).Visited) cells.push_back(cell);
  return cells;
}

// The half of the list beginning at column `column`: `cells` from `first` on.
void DrawHalf(uikit::Kit& kit, const CellStatistics& stats, int bank, int column,
              const std::vector<int>& cells, std::size_t first, bool last_half) {
  const auto rows = static_cast<std::size_t>(kListRows);
  // One turn more than there are cell rows: the last writes the bottom line, either the count of
  // cells left over or blanks.
  for (std::size_t i = 0; i <= rows; ++i) {
    const int row = kFirstCellRow + static_cast<int>(i);
    const std::size_t n = first + i;
    if (i == rows) {
      // The sizes are unsigned, so the test comes before the subtraction: 3 cells with n = 17
      // would wrap instead of giving 0.
      const std::size_t more = cells.size() > n ? cells.size() - n : 0;
      PutBlankEntry(kit, row, column,
                    last_half && more > 0 ? Format(" ... and %zu more", more) : "");
    } else if (n < cells.size()) {
      const int cell = cells[n];
      PutListEntry(kit, row, column, cell, stats.EcmCell(bank, cell),
                   stats.Current().EcmCell == cell);
    } else {
      PutBlankEntry(kit, row, column);
    }
  }
}

void DrawList(uikit::Kit& kit, const CellStatistics& stats) {
  constexpr std::string_view kTitles = "Cell Samples    BLM    INT Trim % Knock";
  uikit::SetColour(kit, uikit::pair::kText);
  const bool banks = stats.BankCount() > 1;
  // Cut or padded to 52 characters, columns 2 to 53, which leaves the key hint at column 54 alone.
  PutChanged(kit, kCellHeadRow, 2,
             Fit(banks ? "Fuel-trim cells by ECM cell: left bank, right bank"
                       : "Fuel-trim cells by ECM cell",
                 52));
  // One column wider than an entry, to clear column 41 between the halves.
  PutChanged(kit, kCellTitleRow, 2, Fit(kTitles, kHalfWidth + 1));
  PutRow(kit, kCellTitleRow, 42, kTitles);
  if (banks) {
    // With two banks each has a half to itself and tells its own overflow.
    DrawHalf(kit, stats, 0, 2, VisitedCells(stats, 0), 0, true);
    DrawHalf(kit, stats, 1, 42, VisitedCells(stats, 1), 0, true);
    return;
  }
  const std::vector<int> cells = VisitedCells(stats, 0);
  const auto rows = static_cast<std::size_t>(kListRows);
  // One bank runs on from the left half into the right: of 20 visited cells the left shows 17 and
  // the right 3. Cells beyond both halves are counted on the right.
  DrawHalf(kit, stats, 0, 2, cells, 0, cells.size() <= rows);
  DrawHalf(kit, stats, 0, 42, cells, rows, true);
}

// Four characters for a grid cell: 9999 is shown whole, 12345 as " 12k", and 1000000 or more as "
// >1M".
std::string SampleText(int samples) {
  if (samples == 0) return "   .";
  if (samples < 10000) return Format("%4d", samples);
  if (samples < 1000000) return Format("%3dk", samples / 1000);
  return " >1M";
}

// Four characters again: 9.9 gives "+9.9", 10 gives " +10", and from 99.5 up only plus signs are
// left. The limit 9.95 lies between two tenths, so the rounded trim never falls on it.
std::string TrimText(const CellFigures& f) {
  if (f.Samples == 0) return "    ";
  const double trim = TrimShown(f);
  if (trim > -9.95 && trim < 9.95) return Format("%+4.1f", trim);
  if (trim > -99.5 && trim < 99.5) return Format("%+4.0f", trim);
  return trim > 0 ? " +++" : " ---";
}

void DrawGrid(uikit::Kit& kit, const CellStatistics& stats, int bank) {
  const decode::FuelTrimRule& rule = stats.Ecm().FuelTrims;
  uikit::SetColour(kit, uikit::pair::kText);
  std::string head = "Fuel-trim cells by RPM x100 and " + std::string(rule.LoadName);
  if (stats.BankCount() > 1)
    head += ", " + std::string(rule.Banks[static_cast<std::size_t>(bank)].Name) + " bank";
  PutChanged(kit, kCellHeadRow, 2, Fit(head, 52));
  std::string titles = Fit(rule.LoadName, kGridLabelWidth);
  for (int column = 0; column < decode::kRpmColumns; ++column)
    titles += Format("%4d", CellStatistics::ColumnRpm(column) / 100);
  PutRow(kit, kCellTitleRow, 2, titles);
  // A load row takes two lines, so the 18 lines hold at most 9 of them.
  const int rows = std::min(stats.LoadRows(), (kLastCellRow - kFirstCellRow + 1) / 2);
  for (int i = 0; i < rows; ++i) {
    const int load_row = rows - 1 - i;  // the highest load on top
    const int trim_line = kFirstCellRow + 2 * i;
    uikit::SetColour(kit, uikit::pair::kText);
    PutChanged(kit, trim_line, 2, Format("%5.0f  ", static_cast<double>(stats.RowLoad(load_row))));
    PutChanged(kit, trim_line + 1, 2, std::string(kGridLabelWidth, ' '));
    for (int column = 0; column < decode::kRpmColumns; ++column) {
      const CellFigures f = stats.GridCell(bank, column, load_row);
      const int at = kGridColumn + column * kGridCellWidth;
      const bool current = stats.Current().Column == column && stats.Current().Row == load_row;
      uikit::SetColour(kit, TrimColours(f));
      PutChanged(kit, trim_line, at, TrimText(f));
      // The current cell is marked on its sample line only, so that the trim above keeps its tone.
      uikit::SetColour(kit, current ? kCurrent : uikit::pair::kText);
      PutChanged(kit, trim_line + 1, at, SampleText(f.Samples));
    }
    uikit::SetColour(kit, uikit::pair::kText);
    // Right of the grid, and below it after the loop, blanks wipe what the list view may have left
    // there.
    PutRow(kit, trim_line, kGridColumn + decode::kRpmColumns * kGridCellWidth, "");
    PutRow(kit, trim_line + 1, kGridColumn + decode::kRpmColumns * kGridCellWidth, "");
  }
  uikit::SetColour(kit, uikit::pair::kText);
  for (int row = kFirstCellRow + 2 * rows; row <= kLastCellRow; ++row) PutRow(kit, row, 2, "");
}

std::string FilterEntry(const CellStatistics& stats, CellFilter filter) {
  const decode::CellFilters& filters = stats.Filters();
  std::string text = filters.IsOn(filter) ? "[x] " : "[ ] ";
  text += decode::CellFilterText(filter, filters);
  // Once packs have come and the learn bit is still unknown, "n/a" takes the place of the dropped
  // count.
  if (filter == CellFilter::kLearning && !stats.LearnBitKnown() && stats.Packs() > 0)
    return text + " n/a";
  return text + Format(" %ld", stats.Dropped(filter));
}

void DrawFilters(uikit::Kit& kit, const CellStatistics& stats) {
  uikit::SetColour(kit, uikit::pair::kText);
  PutRow(kit, kCellFilterRow, 2,
         "Dropped: " + FilterEntry(stats, CellFilter::kClosedLoop) + "  " +
             FilterEntry(stats, CellFilter::kLearning) + "  " +
             FilterEntry(stats, CellFilter::kWarm));
  // The nine blanks are as wide as "Dropped: ", so the entries of both rows start in the same
  // column.
  PutRow(kit, kCellFilterRow + 1, 2,
         "         " + FilterEntry(stats, CellFilter::kSteadyThrottle) + "  " +
             FilterEntry(stats, CellFilter::kSettled) +
             Format("  Samples %ld of %ld", stats.Samples(), stats.Packs()));
}

// F: a menu of the filters; the one chosen turns on or off. True when one did.
bool ToggleFilter(uikit::Kit& kit, decode::CellFilters& filters) {
  std::array<std::string, decode::kCellFilterCount + 2> items{};
  for (int f = 0; f < decode::kCellFilterCount; ++f) {
    const auto filter = static_cast<CellFilter>(f);
    // util::At counts from 1, so filter f stands at f + 1, which is also its key and the choice
    // turned back into a filter below.
    util::At(items, f + 1) = Format("%d = %s %-22s", f + 1, filters.IsOn(filter) ? "on " : "off",
                                    decode::CellFilterText(filter, filters).c_str());
  }
  auto [foreground, background] = uikit::ColoursOf(kit.ColourTable, uikit::pair::kMenu);
  const int chosen = uikit::MenuSelect(kit, items, "12345\x1b", "Turn a filter on or off ...",
                                       foreground, background);
  if (chosen < 1 || chosen > decode::kCellFilterCount) return false;
  const auto filter = static_cast<CellFilter>(chosen - 1);
  // Only the caller's set changes here; the statistics follow when CellPage hands it to them and
  // clears them.
  filters.Set(filter, !filters.IsOn(filter));
  return true;
}

}  // namespace

int CellViewCount(const CellStatistics& stats) {
  return 1 + stats.BankCount();
}

void DrawCells(uikit::Kit& kit, const CellStatistics& stats, int view) {
  uikit::SetColour(kit, uikit::pair::kText);
  PutRow(kit, kCellHeadRow, 54, "G view F filter Space new");
  // A view number out of range falls back to the list.
  if (view <= 0 || view >= CellViewCount(stats))
    DrawList(kit, stats);
  else
    DrawGrid(kit, stats, view - 1);
  DrawFilters(kit, stats);
}

void CellPage(link::CycleContext& cycle, CellPageState& state) {
  uikit::Kit& kit = cycle.kit;
  link::PageCommand& command = cycle.page.PageCommand;
  EnterPage(cycle, kCellPage);
  // The statistics of the ECM type the settings name; a new type starts them afresh.
  auto stats_of = [&]() -> CellStatistics* {
    const decode::EcmProfile* ecm = decode::FindEcmProfile(cycle.settings.EcmType);
    if (ecm == nullptr) return nullptr;
    // Checked at each use because the settings can change while the page runs. emplace destroys
    // the old statistics, so a pointer from before a change must not be kept; the filters live in
    // `state` and carry over, while the view returns to the list, as the number of banks may
    // differ.
    if (!state.Stats || state.Stats->Ecm().Type != ecm->Type) {
      state.Stats.emplace(*ecm, state.Filters);
      state.View = 0;
    }
    return &*state.Stats;
  };
  auto draw = [&] {
    if (CellStatistics* stats = stats_of()) {
      DrawCells(kit, *stats, state.View);
    } else {
      uikit::SetColour(kit, uikit::pair::kText);
      PutRow(kit, kCellHeadRow, 2, decode::NoProfileText(cycle.settings.EcmType));
    }
  };
  // Shows the figures kept from before without waiting for the first cycle.
  draw();
  for (;;) {
    // A good pack of any source (the line, offline, a replay, Brief or Full) counts.
    const float good_before = cycle.state.GoodPackCount;
    link::AcquisitionCycle(cycle);
    // Pressing 3 on page 3 is dropped before PageEnds sees it, so the page goes on.
    if (command.IsPageDigit(kCellPage)) command.Clear();
    if (PageEnds(command)) break;
    CellStatistics* stats = stats_of();
    const decode::DecodeState& decoded = cycle.decode;
    // Profiles are compared by address, so a pack decoded for another ECM type stays out. The
    // count taken before the cycle tells whether this turn brought a pack; without that test the
    // last one would be added again on every turn.
    if (stats != nullptr && decoded.PackProfile == &stats->Ecm() &&
        cycle.state.GoodPackCount != good_before) {
      // The pack's time is the clock reading a record logged in this turn takes, not the
      // pacing schedule (which falls behind when the line is slower than UpdateTime), so
      // that "2 s in closed loop" drops what `gmecm cells` drops from the same drive's log.
      decode::AddDecodedPack(*stats, decoded, static_cast<double>(cycle.page.CycleTime),
                             cycle.settings.TempUnit == 1);
    }
    // Small and capital letters act alike. A key handled below is cleared, so it does not act
    // again on the next turn.
    const std::string key = uikit::UpperCase(command.Text());
    if (stats != nullptr && key == "G") {
      command.Clear();
      // With one bank the views go 0, 1, 0; with two they go 0, 1, 2, 0.
      state.View = (state.View + 1) % CellViewCount(*stats);
    } else if (stats != nullptr && key == "F") {
      command.Clear();
      if (ToggleFilter(kit, state.Filters)) {
        stats->SetFilters(state.Filters);
        stats->Clear();
      }
    } else if (stats != nullptr && key == " ") {
      command.Clear();
      stats->Clear();
    }
    draw();
    link::WaitForNextTurn(cycle);
  }
  HandBack(cycle);
}

}  // namespace gmecm::pages
