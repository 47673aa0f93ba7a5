/*
 * Sorts fuel-trim readings into cells, by the ECM's own cell number and by a grid of engine speed
 * and load, and keeps sums from which means are worked out on request. AddDecodedPack puts a pack
 * into the form Add expects; Add places it, asks DroppedBy whether the filters let it through, and
 * books it per bank in both tables. Packs have to come in time order, since the throttle, settling
 * and knock rules look at the pack before; BeginRun cuts that link after a break. Snapshot copies
 * the visited cells out and changes nothing.
 */
#include "decode/cell_statistics.hpp"

#include <algorithm>
#include <cmath>

#include "decode/convert.hpp"
#include "uikit/number_text.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {
namespace {

constexpr double kNeutral = 128;
constexpr int kKnockCounterSpan = 256;  // the counter is a byte that rolls over

// Whole number of a slot that must hold one in 0..limit-1, or -1.
int WholeIn(float value, int limit) {
  // The range test comes before the cast, which is undefined for a float the int cannot hold. A
  // fraction is cut off: 5.7 gives 5.
  if (!std::isfinite(value) || value < 0 || value >= static_cast<float>(limit)) return -1;
  return static_cast<int>(value);
}

// Takes a double so that a huge index is limited before the cast. count has to be at least 1, or
// the result could be -1.
int Clamp(double index, int count) {
  if (index < 0) return 0;
  if (index >= count) return count - 1;
  return static_cast<int>(index);
}

}  // namespace

std::string CellFilterText(CellFilter filter, const CellFilters& filters) {
  switch (filter) {
    case CellFilter::kClosedLoop:
      return "Closed loop";
    case CellFilter::kLearning:
      return "Learning";
    case CellFilter::kWarm:
      return "Coolant >= " + uikit::NumberText(filters.MinCoolantC).substr(1) + " C";
    case CellFilter::kSteadyThrottle:
      return "Throttle step <= " + uikit::NumberText(filters.MaxThrottleStep).substr(1) + " %";
    case CellFilter::kSettled:
      return uikit::NumberText(static_cast<float>(filters.SettleSeconds)).substr(1) +
             " s in closed loop";
  }
  return "";
}

CellStatistics::CellStatistics(const EcmProfile& ecm, CellFilters filters)
    : ecm_(ecm), filters_(filters) {
  Clear();
}

// Sizes both tables as well as emptying them, so it has to run before the first Add. The grid runs
// by bank, then load row, then speed column, and GridSums and GridCell both index it that way. The
// filters are kept.
void CellStatistics::Clear() {
  const auto banks = static_cast<std::size_t>(BankCount());
  ecm_cells_.assign(banks * kEcmCellCount, Sums{});
  grid_.assign(banks * static_cast<std::size_t>(LoadRows()) * kRpmColumns, Sums{});
  current_ = {};
  packs_ = samples_ = unreadable_ = 0;
  dropped_ = {};
  learn_known_ = false;
  BeginRun();
}

// After this the next pack has no predecessor: it adds no knock events, starts the settling time
// again if in closed loop, and fails the throttle filter if that is on. Sums and counts stay.
void CellStatistics::BeginRun() {
  have_last_ = false;
  last_closed_ = false;
}

float CellStatistics::RowLoad(int row) const {
  return ecm_.FuelTrims.LoadFirst + static_cast<float>(row) * ecm_.FuelTrims.LoadStep;
}

// Gives the number of the first filter that refuses the pack, or -1. Stopping there charges a pack
// to one filter at most, so samples and drops add up to the packs taken. Add has to call it after
// setting closed_since_ and before storing this pack's throttle.
int CellStatistics::DroppedBy(const ValueSlots& values, double time, PackForm form) const {
  const FuelTrimRule& rule = ecm_.FuelTrims;
  const bool closed = util::At(values, kClosedLoopValue) == 1;
  if (filters_.IsOn(CellFilter::kClosedLoop) && !closed)
    return static_cast<int>(CellFilter::kClosedLoop);
  if (filters_.IsOn(CellFilter::kLearning) && form.RawBytes && rule.LearnByte > 0) {
    const int status = WholeIn(util::At(values, rule.LearnByte), 256);
    // The negative status is tested first, because -1 has every bit set and would pass the mask.
    if (status < 0 || (status & rule.LearnMask) == 0)
      return static_cast<int>(CellFilter::kLearning);
  }
  if (filters_.IsOn(CellFilter::kWarm)) {
    const float coolant = util::At(values, kCoolantTempValue);
    const float celsius = form.Celsius ? coolant : (coolant - 32) * 5 / 9;
    // The negated comparison also drops a NaN coolant, for which >= is false; the throttle test
    // below is written the same way. In Fahrenheit, 140 becomes (140 - 32) * 5 / 9 = 60.
    if (!(celsius >= filters_.MinCoolantC)) return static_cast<int>(CellFilter::kWarm);
  }
  if (filters_.IsOn(CellFilter::kSteadyThrottle)) {
    const float step = std::fabs(util::At(values, kThrottleValue) - last_throttle_);
    if (!have_last_ || !(step <= filters_.MaxThrottleStep))
      return static_cast<int>(CellFilter::kSteadyThrottle);
  }
  // With a settling time of 10 s and closed loop since 100, a pack at 109 is dropped and one at
  // 110 kept. Open-loop packs, which get this far when the first filter is off, are not held back
  // here.
  if (filters_.IsOn(CellFilter::kSettled) && closed &&
      time - closed_since_ < filters_.SettleSeconds)
    return static_cast<int>(CellFilter::kSettled);
  return -1;
}

CellStatistics::Sums* CellStatistics::GridSums(int bank, int column, int row) {
  if (column < 0 || row < 0) return nullptr;
  return &grid_[static_cast<std::size_t>((bank * LoadRows() + row) * kRpmColumns + column)];
}

void CellStatistics::Add(const ValueSlots& values, double time, PackForm form) {
  const FuelTrimRule& rule = ecm_.FuelTrims;
  // Each bank is tested before a sum is touched, so an unreadable second bank cannot leave the
  // first one counted alone.
  for (int bank = 0; bank < BankCount(); ++bank) {
    const TrimBank& trims = rule.Banks[static_cast<std::size_t>(bank)];
    if (!std::isfinite(util::At(values, trims.BlockLearn)) ||
        !std::isfinite(
            util::At(values, form.RawBytes ? trims.Integrator : trims.BriefIntegrator))) {
      ++unreadable_;
      BeginRun();
      return;
    }
  }
  ++packs_;
  if (have_last_ && !(time >= last_time_)) BeginRun();  // a clock that went back: midnight
  learn_known_ = learn_known_ || form.RawBytes;
  const bool closed = util::At(values, kClosedLoopValue) == 1;
  // Has to follow BeginRun and come before DroppedBy: the settling time counts from the first
  // closed-loop pack of a run, or the first after open loop.
  if (closed && (!have_last_ || !last_closed_)) closed_since_ = time;

  CellPlace place;
  place.EcmCell = WholeIn(util::At(values, rule.CellValue), kEcmCellCount);
  const float rpm = util::At(values, kEngineSpeedValue);
  const float load = util::At(values, rule.LoadValue);
  if (std::isfinite(rpm) && std::isfinite(load) && rule.LoadRows > 0 && rule.LoadStep > 0) {
    // The column is the number of whole speed steps less one: with a step of 400, 1900 rpm gives 4
    // - 1 = 3. Readings beyond the grid count in its edge cells.
    place.Column = Clamp(std::floor(static_cast<double>(rpm / kRpmStep)) - 1, kRpmColumns);
    place.Row = Clamp(std::floor(static_cast<double>((load - rule.LoadFirst) / rule.LoadStep)),
                      rule.LoadRows);
  }
  current_ = place;

  const int dropped = DroppedBy(values, time, form);
  if (dropped >= 0)
    ++dropped_[static_cast<std::size_t>(dropped)];
  else
    ++samples_;

  const int knock = WholeIn(util::At(values, kKnockCountsValue), kKnockCounterSpan);
  const int last_knock = WholeIn(last_knock_, kKnockCounterSpan);
  // Adding the span first keeps the remainder positive over a roll-over: from 250 to 4 gives (4 -
  // 250 + 256) % 256 = 10. From 100 to 3 gives 159, more than 128, and the test below takes 3
  // instead.
  long knock_events = have_last_ && knock >= 0 && last_knock >= 0
                          ? (knock - last_knock + kKnockCounterSpan) % kKnockCounterSpan
                          : 0;
  // A fall that as a roll-over past 255 would be more than half the way round is the ECM
  // counting again from nothing (it was restarted): only what it counted since.
  if (knock < last_knock && knock_events > kKnockCounterSpan / 2) knock_events = knock;
  const float retard = util::At(values, kKnockRetardValue);

  for (int bank = 0; bank < BankCount(); ++bank) {
    const TrimBank& trims = rule.Banks[static_cast<std::size_t>(bank)];
    const float blm = util::At(values, trims.BlockLearn);
    const float integrator =
        util::At(values, form.RawBytes ? trims.Integrator : trims.BriefIntegrator);
    // BLM 134 with INT 128 gives +4.7 %. The mean is later taken over these figures, not from the
    // mean BLM and INT: packs of 160 and 96, then 96 and 160, average -6.25 %, though both means
    // are 128.
    const double trim =
        (static_cast<double>(blm) * static_cast<double>(integrator) / (kNeutral * kNeutral) - 1) *
        100;
    Sums* cells[2] = {
        place.EcmCell >= 0
            ? &ecm_cells_[static_cast<std::size_t>(bank * kEcmCellCount + place.EcmCell)]
            : nullptr,
        GridSums(bank, place.Column, place.Row)};
    for (Sums* sums : cells) {
      if (sums == nullptr) continue;
      sums->visited = true;
      // Knock, retard and the visit count even when the filters drop the pack. With two banks the
      // same events go to both, so the banks' knock counts are not to be added up.
      sums->knock += knock_events;
      if (std::isfinite(retard)) sums->retard = std::max(sums->retard, retard);
      if (dropped >= 0) continue;
      // The first sample sets both ends, so that a starting value cannot stand as a minimum no
      // pack had.
      if (sums->samples == 0) {
        sums->blm_min = sums->blm_max = blm;
        sums->int_min = sums->int_max = integrator;
      }
      ++sums->samples;
      sums->blm += static_cast<double>(blm);
      sums->integrator += static_cast<double>(integrator);
      sums->trim += trim;
      sums->blm_min = std::min(sums->blm_min, blm);
      sums->blm_max = std::max(sums->blm_max, blm);
      sums->int_min = std::min(sums->int_min, integrator);
      sums->int_max = std::max(sums->int_max, integrator);
    }
  }

  // Stored last, as the steps above need the former pack's values, and for dropped packs too, so
  // the next readable pack is compared with this one.
  have_last_ = true;
  last_time_ = time;
  last_closed_ = closed;
  last_throttle_ = util::At(values, kThrottleValue);
  last_knock_ = util::At(values, kKnockCountsValue);
}

CellFigures CellStatistics::FiguresOf(const Sums& sums) {
  CellFigures figures;
  figures.Samples = sums.samples;
  figures.Visited = sums.visited;
  figures.KnockEvents = sums.knock;
  figures.MaxKnockRetard = sums.retard;
  // Without samples the means and limits keep their defaults, and nothing is divided by zero.
  if (sums.samples > 0) {
    const double n = sums.samples;
    figures.BlmMean = sums.blm / n;
    figures.IntMean = sums.integrator / n;
    figures.TrimMean = sums.trim / n;
    figures.BlmMin = sums.blm_min;
    figures.BlmMax = sums.blm_max;
    figures.IntMin = sums.int_min;
    figures.IntMax = sums.int_max;
  }
  return figures;
}

CellFigures CellStatistics::EcmCell(int bank, int cell) const {
  if (bank < 0 || bank >= BankCount() || cell < 0 || cell >= kEcmCellCount) return {};
  return FiguresOf(ecm_cells_[static_cast<std::size_t>(bank * kEcmCellCount + cell)]);
}

CellFigures CellStatistics::GridCell(int bank, int column, int row) const {
  if (bank < 0 || bank >= BankCount() || column < 0 || column >= kRpmColumns || row < 0 ||
      row >= LoadRows())
    return {};
  return FiguresOf(
      grid_[static_cast<std::size_t>((bank * LoadRows() + row) * kRpmColumns + column)]);
}

// Rows come by bank, then by cell or by load row and speed column. Cells not visited are left out,
// while visited ones without samples stay in.
CellTable CellStatistics::Snapshot(CellGrouping grouping) const {
  CellTable table;
  table.Grouping = grouping;
  table.BankCount = BankCount();
  for (int bank = 0; bank < BankCount(); ++bank)
    table.BankNames[static_cast<std::size_t>(bank)] =
        ecm_.FuelTrims.Banks[static_cast<std::size_t>(bank)].Name;
  table.LoadName = ecm_.FuelTrims.LoadName;
  table.Packs = packs_;
  table.Samples = samples_;
  table.Dropped = dropped_;
  table.Filters = filters_;
  table.LearnBitKnown = learn_known_;
  for (int bank = 0; bank < BankCount(); ++bank) {
    if (grouping == CellGrouping::kEcmCell) {
      for (int cell = 0; cell < kEcmCellCount; ++cell) {
        CellRow row{.Bank = bank, .Cell = cell, .Figures = EcmCell(bank, cell)};
        if (row.Figures.Visited) table.Rows.push_back(row);
      }
      continue;
    }
    for (int load_row = 0; load_row < LoadRows(); ++load_row) {
      for (int column = 0; column < kRpmColumns; ++column) {
        CellRow row{.Bank = bank,
                    .Rpm = ColumnRpm(column),
                    .Load = RowLoad(load_row),
                    .Column = column,
                    .Row = load_row,
                    .Figures = GridCell(bank, column, load_row)};
        if (row.Figures.Visited) table.Rows.push_back(row);
      }
    }
  }
  return table;
}

void AddDecodedPack(CellStatistics& stats, const DecodeState& decoded, double time, bool celsius) {
  // A copy, because the raw bytes are written over slots 1 to kRawByteCount, PackBytes[0] into
  // slot 1, and the decoder's own table has to stay as it is.
  ValueSlots values = decoded.ValueTable;
  if (decoded.PackBytesKnown)
    for (int n = 1; n <= kRawByteCount; ++n)
      util::At(values, n) = decoded.PackBytes[static_cast<std::size_t>(n - 1)];
  // Without the pack's bytes, Add reads the brief integrator and DroppedBy passes over the
  // learning filter.
  stats.Add(values, time, {.RawBytes = decoded.PackBytesKnown, .Celsius = celsius});
}

}  // namespace gmecm::decode
