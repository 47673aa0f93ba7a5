#pragma once
// The fuel-trim cells: the block learn (BLM) and integrator (INT) readings grouped by where
// the engine ran, so that a tuner reads where it runs lean or rich. Fed one converted data
// pack at a time (the value table after DecodeDataPack, or a log record put back into
// one) with its time; no I/O. Page 3, `gmecm cells` and the dashboard share it.
//
// Two groupings, both kept at once: the ECM's own block learn cell (BLMCELL), and a grid of
// engine speed (columns of 400 RPM from 400 to 6400) by the load the profile names (MAP
// kPa, or airflow on the MAF ECM). A speed or load beyond the grid's edge counts in its
// edge column or row. The '93 LT1 learns per bank: each pack gives a sample to the left
// and the right bank's cell.
//
// A pack is a sample when every filter that is on lets it through, tried in this order
// (the first that refuses it is the one that dropped it):
//   closed loop      the ECM runs in closed loop (value 86);
//   learning         the ECM allows block learn (the profile's learn bit; not applied to
//                    packs without their raw bytes, a Brief log's);
//   warm             coolant at least MinCoolantC (70 C by default);
//   steady throttle  throttle changed by at most MaxThrottleStep (2 %) since the last pack
//                    (the first pack of a run has no last one and is dropped);
//   settled          at least SettleSeconds (2 s) since closed loop began.
// Knock is counted over every pack, filtered or not (knock comes mostly at full throttle,
// in open loop): the knock counter's increments from one pack to the next in a run (it
// rolls over from 255 to 0) and the largest knock retard, in the cell of the later pack.
//
// The combined correction in percent is the factor the ECM applies to the base pulse,
// BLM/128 x INT/128, less one: (BLM x INT / 16384 - 1) x 100, averaged over the samples.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "decode/ecm_profile.hpp"
#include "decode/state.hpp"
#include "decode/value_table.hpp"

namespace gmecm::decode {

enum class CellGrouping { kEcmCell, kSpeedByLoad };

enum class CellFilter { kClosedLoop, kLearning, kWarm, kSteadyThrottle, kSettled };
inline constexpr int kCellFilterCount = 5;

struct CellFilters {
  std::array<bool, kCellFilterCount> On{true, true, true, true, true};
  float MinCoolantC = 70;
  float MaxThrottleStep = 2;  // percent
  double SettleSeconds = 2;
  bool IsOn(CellFilter filter) const { return On[static_cast<std::size_t>(filter)]; }
  void Set(CellFilter filter, bool on) { On[static_cast<std::size_t>(filter)] = on; }
};

// "Closed loop", "Learning", "Coolant >= 70 C", "Throttle step <= 2 %", "2 s in closed
// loop", with the bounds `filters` set.
std::string CellFilterText(CellFilter filter, const CellFilters& filters);

// The speed-by-load grid's columns: RPM 400, 800, ... 6400 (each the start of its span).
inline constexpr int kRpmColumns = 16;
inline constexpr float kRpmStep = 400;
// The most block learn cells kept per bank: BLMCELL is a byte.
inline constexpr int kEcmCellCount = 256;

// How a pack's values are to be read.
struct PackForm {
  bool RawBytes = true;  // slots 1..63 hold the pack's raw bytes (live, or a Full log)
  bool Celsius = false;  // the coolant (value 70) is in C, not F
};

// One cell's figures. Means are over the samples; min and max in counts.
struct CellFigures {
  int Samples = 0;
  double BlmMean = 0, IntMean = 0, TrimMean = 0;  // counts, counts, percent
  float BlmMin = 0, BlmMax = 0, IntMin = 0, IntMax = 0;
  long KnockEvents = 0;
  float MaxKnockRetard = 0;  // degrees
  bool Visited = false;      // some pack ran in it (a sample or not)
};

// Where a pack ran: its cell in each grouping, per bank; -1 where it has none.
struct CellPlace {
  int EcmCell = -1;
  int Column = -1, Row = -1;  // the grid's
};

// How a cell's mean trim reads: lean (the ECM adds more than kNearZeroTrim percent), near
// zero, or rich (it takes more than that away); none without samples. Page 3 and the
// dashboard colour by it.
inline constexpr double kNearZeroTrim = 2;
enum class TrimTone { kNone, kLean, kNearZero, kRich };
inline TrimTone ToneOf(const CellFigures& f) {
  if (f.Samples == 0) return TrimTone::kNone;
  if (f.TrimMean > kNearZeroTrim) return TrimTone::kLean;
  if (f.TrimMean < -kNearZeroTrim) return TrimTone::kRich;
  return TrimTone::kNearZero;
}

// One visited cell of a snapshot.
struct CellRow {
  int Bank = 0;               // 0, or 1 for the LT1's right bank
  int Cell = -1;              // the ECM's cell (kEcmCell)
  int Rpm = 0;                // the grid column's RPM (kSpeedByLoad)
  float Load = 0;             // the grid row's load, its start
  int Column = -1, Row = -1;  // the grid's place
  CellFigures Figures;
};

// A plain copy of the statistics for one grouping, for whoever shows them elsewhere.
struct CellTable {
  CellGrouping Grouping = CellGrouping::kEcmCell;
  int BankCount = 1;
  std::array<std::string_view, 2> BankNames{};
  std::string_view LoadName;
  long Packs = 0;    // packs fed
  long Samples = 0;  // packs every filter let through
  std::array<long, kCellFilterCount> Dropped{};
  CellFilters Filters;
  bool LearnBitKnown = false;  // some pack held its raw bytes
  std::vector<CellRow> Rows;   // visited cells: bank, then cell or row and column
};

class CellStatistics {
 public:
  CellStatistics(const EcmProfile& ecm, CellFilters filters = {});

  // A new converted pack, `time` seconds on one clock within a run (a time before the last
  // pack's begins a new run: the clock of the day passed midnight).
  void Add(const ValueSlots& values, double time, PackForm form = {});
  // The packs that follow are of a new run (another log, an appended run, a gap): the
  // throttle step, the knock count and closed loop begin again.
  void BeginRun();
  // Forgets everything but the filters.
  void Clear();
  // The filters apply to the packs from now on.
  void SetFilters(const CellFilters& filters) { filters_ = filters; }
  const CellFilters& Filters() const { return filters_; }

  const EcmProfile& Ecm() const { return ecm_; }
  int BankCount() const { return ecm_.FuelTrims.BankCount; }
  int LoadRows() const { return ecm_.FuelTrims.LoadRows; }
  // The grid row's load and the column's RPM, each the start of its span.
  float RowLoad(int row) const;
  static int ColumnRpm(int column) { return (column + 1) * static_cast<int>(kRpmStep); }

  CellFigures EcmCell(int bank, int cell) const;
  CellFigures GridCell(int bank, int column, int row) const;
  // The place of the latest pack (every bank shares it); -1 before the first.
  const CellPlace& Current() const { return current_; }

  long Packs() const { return packs_; }
  // Packs left out because a trim of theirs is no number (a log's value that overflowed its
  // picture); each begins a new run.
  long Unreadable() const { return unreadable_; }
  long Samples() const { return samples_; }
  long Dropped(CellFilter filter) const { return dropped_[static_cast<std::size_t>(filter)]; }
  bool LearnBitKnown() const { return learn_known_; }

  CellTable Snapshot(CellGrouping grouping) const;

 private:
  struct Sums {
    int samples = 0;
    double blm = 0, integrator = 0, trim = 0;
    float blm_min = 0, blm_max = 0, int_min = 0, int_max = 0;
    long knock = 0;
    float retard = 0;
    bool visited = false;
  };
  static CellFigures FiguresOf(const Sums& sums);
  // The first filter that drops the pack, or -1.
  int DroppedBy(const ValueSlots& values, double time, PackForm form) const;
  Sums* GridSums(int bank, int column, int row);

  const EcmProfile& ecm_;
  CellFilters filters_;
  std::vector<Sums> ecm_cells_;  // [bank * kEcmCellCount + cell]
  std::vector<Sums> grid_;       // [(bank * LoadRows + row) * kRpmColumns + column]
  CellPlace current_;
  long packs_ = 0, samples_ = 0, unreadable_ = 0;
  std::array<long, kCellFilterCount> dropped_{};
  bool learn_known_ = false;
  // The run so far.
  bool have_last_ = false;
  float last_throttle_ = 0, last_knock_ = 0;
  bool last_closed_ = false;
  double closed_since_ = 0;
  double last_time_ = 0;
};

// Adds the good pack `decoded` holds: its own bytes in slots 1..63, whatever a failed
// exchange left there since, or, for a Brief log's record replayed (no bytes known), its
// values alone. `celsius`: the coolant is in C.
void AddDecodedPack(CellStatistics& stats, const DecodeState& decoded, double time, bool celsius);

}  // namespace gmecm::decode
