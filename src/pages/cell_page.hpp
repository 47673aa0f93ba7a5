#pragma once
// Live page 3: the fuel-trim cells (decode/cell_statistics) of the good data packs that
// came while the page ran, kept for the run. One view at a time: the ECM's own cells (the
// '93 LT1's two banks side by side), or the RPM by load grid of one bank. Each cell's mean
// combined correction is coloured lean (more than kNearZeroTrim percent added), near zero,
// or rich (more than that taken away), beside its sample count; the cell the engine is in
// now is marked. The filters stand on rows 23-24 with the packs each one dropped.
//
// Keys: G the next view, F a small menu that turns one filter on or off (the statistics
// then start afresh, so that no cell mixes packs of two filter sets), the space bar starts
// afresh; the cycle's own keys (L, P, the page digits, Esc, F1, F2) as on every live page.

#include <optional>
#include <string_view>

#include "decode/cell_statistics.hpp"
#include "pages/live_page.hpp"
#include "uikit/kit.hpp"

namespace gmecm::pages {

inline constexpr float kCellPage = 3;

// A mean trim within this many percent of none is near zero (decode::ToneOf).
inline constexpr double kNearZeroTrim = decode::kNearZeroTrim;

// The rows of the page.
inline constexpr int kCellHeadRow = 3;   // what is shown, and the keys
inline constexpr int kCellTitleRow = 4;  // column titles, or the grid's RPM
inline constexpr int kFirstCellRow = 5;  // the list, or the grid
inline constexpr int kLastCellRow = 22;
inline constexpr int kCellFilterRow = 23;  // and 24

// Page 3's state for the run: its statistics (for the ECM type of the packs), the view and
// the filters.
struct CellPageState {
  std::optional<decode::CellStatistics> Stats;
  int View = 0;  // 0 the ECM's cells; 1 + bank the grid of that bank
  decode::CellFilters Filters;
};

// The number of views of `stats`: the ECM's cells and one grid per bank.
int CellViewCount(const decode::CellStatistics& stats);

// Rows 3 to 24 for view `view` of `stats`. Writes only what changed.
void DrawCells(uikit::Kit& kit, const decode::CellStatistics& stats, int view);

// The page loop. Returns on "STOP" or another page's digit, handed over in MessageText.
void CellPage(link::CycleContext& cycle, CellPageState& state);

}  // namespace gmecm::pages
