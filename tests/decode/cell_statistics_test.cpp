#include "decode/cell_statistics.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "decode/bit_table.hpp"
#include "decode/convert.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {
namespace {

const EcmProfile& Profile(EcmType type) {
  return *ProfileOf(type);
}

CellFilters NoFilters() {
  CellFilters filters;
  filters.On.fill(false);
  return filters;
}

// A warm 730 pack in closed loop, learning, at 2000 RPM and 50 kPa, in cell 5.
struct Pack730 {
  float closed = 1, learn_byte = 2, coolant_f = 190, throttle = 10;
  float rpm = 2000, map = 50, cell = 5, blm = 128, integrator = 128, knock = 0, retard = 0;
  ValueSlots Values() const {
    ValueSlots v{};
    util::At(v, kClosedLoopValue) = closed;
    util::At(v, 63) = learn_byte;
    util::At(v, kCoolantTempValue) = coolant_f;
    util::At(v, kThrottleValue) = throttle;
    util::At(v, kEngineSpeedValue) = rpm;
    util::At(v, ecm730::kManifoldPressureValue) = map;
    util::At(v, tpi::kBlmCellValue) = cell;
    util::At(v, tpi::kBlockLearnValue) = blm;
    util::At(v, tpi::kIntegratorValue) = integrator;
    util::At(v, kKnockCountsValue) = knock;
    util::At(v, kKnockRetardValue) = retard;
    return v;
  }
};

// The profile names the bytes GM's data stream documents give: through each type's own
// conversion, the raw bytes land in the cell, the trims and the grid place they stand for.
TEST(CellStatistics, EachTypeReadsItsTrimsCellAndLoadFromTheBytesGmNames) {
  struct BankWant {
    float blm, integrator;
  };
  struct Case {
    const char* name;
    EcmType type;
    std::vector<std::pair<int, float>> bytes;
    int cell, column, row;
    std::vector<BankWant> banks;
  };
  const Case cases[] = {
      // 165: RPM byte 11 x 25, MAF bytes 36-37 gm/sec, BLM 20, cell 21, INT 22.
      {"165",
       EcmType::kEcm165,
       {{11, 100}, {36, 25}, {37, 128}, {20, 140}, {21, 7}, {22, 120}},
       7,
       5,
       2,
       {{140, 120}}},  // 2500 RPM: column 2400; 25.5 g/s: row 20
      // 730: MAP from byte 26 (volts x 18.23 + 10.9), cell 21.
      {"730",
       EcmType::kEcm730,
       {{11, 160}, {26, 115}, {20, 118}, {21, 12}, {22, 131}},
       12,
       9,
       3,
       {{118, 131}}},  // 4000 RPM; 2.25 V = 51.9 kPa: row 50
      // LT1: RPM byte 46, MAP byte 23, LBLM 31, RBLM 32, cell 33, LINT 36, RINT 37.
      {"LT1",
       EcmType::kLt1,
       {{46, 60}, {23, 200}, {31, 135}, {32, 121}, {33, 17}, {36, 126}, {37, 133}},
       17,
       2,
       6,
       {{135, 126}, {121, 133}}},  // 1500 RPM; 84.2 kPa: row 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EcmProfile& ecm = Profile(c.type);
    ValueSlots values{};
    for (auto [slot, value] : c.bytes) util::At(values, slot) = value;
    config::Settings settings;
    settings.EcmType = static_cast<float>(c.type);
    ecm.Convert(values, BitGrid{}, settings);
    CellStatistics stats(ecm, NoFilters());
    stats.Add(values, 0);
    ASSERT_EQ(stats.BankCount(), static_cast<int>(c.banks.size()));
    EXPECT_EQ(stats.Current().EcmCell, c.cell);
    EXPECT_EQ(stats.Current().Column, c.column);
    EXPECT_EQ(stats.Current().Row, c.row);
    for (int bank = 0; bank < stats.BankCount(); ++bank) {
      const BankWant& want = c.banks[static_cast<std::size_t>(bank)];
      for (const CellFigures& f :
           {stats.EcmCell(bank, c.cell), stats.GridCell(bank, c.column, c.row)}) {
        EXPECT_EQ(f.Samples, 1) << "bank " << bank;
        EXPECT_EQ(f.BlmMean, want.blm) << "bank " << bank;
        EXPECT_EQ(f.IntMean, want.integrator) << "bank " << bank;
      }
    }
  }
}

// Each filter drops the packs it is about, the first that refuses a pack is the one
// counted, and a filter turned off lets them through.
TEST(CellStatistics, FiltersDropThePacksTheyAreAboutInOrder) {
  // A pack and when it comes; `dropped` is the filter expected to drop it.
  struct Step {
    double time;
    Pack730 pack;
    std::optional<CellFilter> dropped;
  };
  Pack730 warm;
  Pack730 open = warm;
  open.closed = 0;
  Pack730 no_learn = warm;
  no_learn.learn_byte = 0xFD;  // every bit but bit 1
  Pack730 cold = warm;
  cold.coolant_f = 157;  // 69.4 C
  Pack730 just_warm = warm;
  just_warm.coolant_f = 158;  // 70 C
  Pack730 jump = warm;
  jump.throttle = 12.5f;
  Pack730 step = jump;
  step.throttle = 14.5f;  // 2 % from the last

  const std::vector<Step> steps = {
      {0.0, open, CellFilter::kClosedLoop},
      {0.5, warm, std::nullopt},  // closed loop begins: not settled
      {1.0, warm, std::nullopt},
      {2.5, warm, std::nullopt},  // 2 s after: a sample
      {2.6, no_learn, CellFilter::kLearning},
      {2.7, cold, CellFilter::kWarm},
      {2.8, just_warm, std::nullopt},
      {2.9, jump, CellFilter::kSteadyThrottle},
      {3.0, step, std::nullopt},
      {3.1, open, CellFilter::kClosedLoop},
      {3.2, warm, std::nullopt},  // closed loop again: its settling begins anew
      {5.2, warm, std::nullopt},
  };
  // Which packs are samples with every filter on (the settling ones marked here).
  const std::vector<bool> settled = {false, false, false, true,  false, false,
                                     true,  false, true,  false, false, true};
  CellStatistics stats(Profile(EcmType::kEcm730));
  std::array<long, kCellFilterCount> dropped{};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "pack " << i);
    const long samples = stats.Samples();
    stats.Add(steps[i].pack.Values(), steps[i].time);
    const bool sample = stats.Samples() > samples;
    EXPECT_EQ(sample, settled[i]);
    std::optional<CellFilter> expect = steps[i].dropped;
    if (!expect && !settled[i]) expect = CellFilter::kSettled;
    if (!expect && i == 0) expect = CellFilter::kSteadyThrottle;
    if (expect) ++dropped[static_cast<std::size_t>(*expect)];
    for (int f = 0; f < kCellFilterCount; ++f)
      EXPECT_EQ(stats.Dropped(static_cast<CellFilter>(f)), dropped[static_cast<std::size_t>(f)])
          << CellFilterText(static_cast<CellFilter>(f), stats.Filters());
  }
  EXPECT_EQ(stats.Packs(), static_cast<long>(steps.size()));
  EXPECT_EQ(stats.EcmCell(0, 5).Samples, 4);
  // A clock that goes back (the day's clock past midnight) begins a run: no last throttle.
  stats.Add(warm.Values(), 0.1);
  EXPECT_EQ(stats.Dropped(CellFilter::kSteadyThrottle),
            dropped[static_cast<std::size_t>(CellFilter::kSteadyThrottle)] + 1);
  stats.Add(warm.Values(), 0.2);
  EXPECT_EQ(stats.Dropped(CellFilter::kSettled),
            dropped[static_cast<std::size_t>(CellFilter::kSettled)] + 1)
      << "closed loop begins anew with the run";

  // Each filter off on its own lets its packs through (the first pack has no last
  // throttle, and without the settling every closed-loop pack counts).
  struct Off {
    CellFilter filter;
    long samples;
  };
  for (const Off& off : {Off{CellFilter::kClosedLoop, 4}, Off{CellFilter::kLearning, 4},
                         Off{CellFilter::kWarm, 4}, Off{CellFilter::kSettled, 7}}) {
    SCOPED_TRACE(CellFilterText(off.filter, {}));
    CellFilters filters;
    filters.Set(off.filter, false);
    CellStatistics again(Profile(EcmType::kEcm730), filters);
    for (const Step& s : steps) again.Add(s.pack.Values(), s.time);
    // Turned off, its packs fall to the next filter that refuses them.
    EXPECT_EQ(again.Dropped(off.filter), 0);
    EXPECT_GE(again.Samples(), off.samples);
  }
  CellStatistics none(Profile(EcmType::kEcm730), NoFilters());
  for (const Step& s : steps) none.Add(s.pack.Values(), s.time);
  EXPECT_EQ(none.Samples(), static_cast<long>(steps.size()));

  // Coolant in C, and a lower bound set.
  CellFilters cool;
  cool.MinCoolantC = 60;
  EXPECT_EQ(CellFilterText(CellFilter::kWarm, cool), "Coolant >= 60 C");
  CellStatistics celsius(Profile(EcmType::kEcm730), cool);
  Pack730 c65 = warm;
  c65.coolant_f = 65;  // read as C
  celsius.Add(c65.Values(), 0, {.RawBytes = true, .Celsius = true});
  EXPECT_EQ(celsius.Dropped(CellFilter::kWarm), 0);
}

TEST(CellStatistics, MeansExtremesTrimAndKnockPerCell) {
  CellStatistics stats(Profile(EcmType::kEcm730), NoFilters());
  struct Sample {
    float blm, integrator, knock, retard;
  };
  // Knock counts 250 -> 254 -> 2 (rolled over) -> 2: 4 + 4 events; the first pack has no
  // count before it.
  const Sample samples[] = {
      {140, 128, 250, 0}, {144, 120, 254, 3.5f}, {136, 136, 2, 1}, {140, 128, 2, 0}};
  double trim = 0;
  for (const Sample& s : samples) {
    Pack730 p;
    p.blm = s.blm;
    p.integrator = s.integrator;
    p.knock = s.knock;
    p.retard = s.retard;
    stats.Add(p.Values(), 0);
    trim += (static_cast<double>(s.blm) * static_cast<double>(s.integrator) / 16384 - 1) * 100;
  }
  const CellFigures f = stats.EcmCell(0, 5);
  EXPECT_EQ(f.Samples, 4);
  EXPECT_DOUBLE_EQ(f.BlmMean, 140);
  EXPECT_DOUBLE_EQ(f.IntMean, 128);
  EXPECT_DOUBLE_EQ(f.TrimMean, trim / 4);
  EXPECT_NEAR(f.TrimMean, 9.3, 0.05);  // product form: 140/128 x 128/128 is +9.4 %, ...
  EXPECT_EQ(f.BlmMin, 136);
  EXPECT_EQ(f.BlmMax, 144);
  EXPECT_EQ(f.IntMin, 120);
  EXPECT_EQ(f.IntMax, 136);
  EXPECT_EQ(f.KnockEvents, 8);
  EXPECT_EQ(f.MaxKnockRetard, 3.5f);
  EXPECT_EQ(stats.GridCell(0, 4, 3).KnockEvents, 8) << "2000 RPM, 50 kPa";

  // Knock counts on packs the filters drop, in the later pack's cell, and not across runs.
  CellStatistics filtered(Profile(EcmType::kEcm730));
  Pack730 wot;
  wot.closed = 0;
  wot.cell = 15;
  wot.knock = 10;
  filtered.Add(wot.Values(), 0);
  wot.knock = 13;
  filtered.Add(wot.Values(), 0.1);
  filtered.BeginRun();
  wot.knock = 40;
  filtered.Add(wot.Values(), 0.2);
  EXPECT_EQ(filtered.Samples(), 0);
  EXPECT_EQ(filtered.EcmCell(0, 15).KnockEvents, 3);
  EXPECT_EQ(filtered.EcmCell(0, 15).Samples, 0);
  EXPECT_TRUE(filtered.EcmCell(0, 15).Visited);

  // A counter that starts again from nothing (the ECM restarted: a key cycle while the log
  // runs) is no roll-over: 71 -> 0 -> 2 is 2 events, not 187. A roll-over steps past 255 by
  // a few counts (250 -> 4: 10); a fall that would be more than half the way round is a
  // restart.
  CellStatistics restarted(Profile(EcmType::kEcm730), NoFilters());
  Pack730 idle;
  for (const float knock : {71.f, 0.f, 2.f, 250.f, 4.f}) {
    idle.knock = knock;
    restarted.Add(idle.Values(), 0);
  }
  EXPECT_EQ(restarted.EcmCell(0, 5).KnockEvents, 2 + 248 + 10);
}

TEST(CellStatistics, GridEdgesHoldWhatLiesBeyondThem) {
  struct Case {
    float rpm, map;
    int column, row;
  };
  const Case cases[] = {
      {0, 10, 0, 0},   {399, 19.9f, 0, 0}, {400, 20, 0, 0},    {799, 29.9f, 0, 0},
      {800, 30, 1, 1}, {6399, 99, 14, 7},  {6400, 100, 15, 8}, {9000, 150, 15, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rpm << " RPM " << c.map << " kPa");
    CellStatistics stats(Profile(EcmType::kEcm730), NoFilters());
    Pack730 p;
    p.rpm = c.rpm;
    p.map = c.map;
    stats.Add(p.Values(), 0);
    EXPECT_EQ(stats.Current().Column, c.column);
    EXPECT_EQ(stats.Current().Row, c.row);
    EXPECT_EQ(stats.GridCell(0, c.column, c.row).Samples, 1);
  }
  CellStatistics stats(Profile(EcmType::kEcm730));
  EXPECT_EQ(CellStatistics::ColumnRpm(0), 400);
  EXPECT_EQ(CellStatistics::ColumnRpm(15), 6400);
  EXPECT_EQ(stats.RowLoad(0), 20);
  EXPECT_EQ(stats.RowLoad(8), 100);

  // A cell number that is no byte places the pack in no ECM cell (the grid still has it).
  CellStatistics odd(Profile(EcmType::kEcm730), NoFilters());
  Pack730 p;
  p.cell = 256;
  odd.Add(p.Values(), 0);
  EXPECT_EQ(odd.Current().EcmCell, -1);
  EXPECT_TRUE(odd.Snapshot(CellGrouping::kEcmCell).Rows.empty());
  EXPECT_EQ(odd.Snapshot(CellGrouping::kSpeedByLoad).Rows.size(), 1u);
}

// A pack without its raw bytes (a Brief log's) has no learn bit, and the LT1's banks then
// take the average integrator.
TEST(CellStatistics, PacksWithoutRawBytesSkipTheLearnBitAndTakeTheBriefIntegrator) {
  CellFilters filters = NoFilters();
  filters.Set(CellFilter::kLearning, true);
  CellStatistics stats(Profile(EcmType::kLt1), filters);
  ValueSlots v{};
  util::At(v, lt1::kLeftBlockLearnValue) = 130;
  util::At(v, lt1::kRightBlockLearnValue) = 126;
  util::At(v, 36) = 100;  // in a Brief log, slots 1..63 are not the pack's
  util::At(v, lt1::kAverageIntegratorValue) = 129;
  util::At(v, lt1::kBlmCellValue) = 3;
  stats.Add(v, 0, {.RawBytes = false});
  EXPECT_FALSE(stats.LearnBitKnown());
  EXPECT_EQ(stats.Samples(), 1);
  EXPECT_EQ(stats.EcmCell(0, 3).IntMean, 129);
  EXPECT_EQ(stats.EcmCell(1, 3).IntMean, 129);
  EXPECT_EQ(stats.EcmCell(1, 3).BlmMean, 126);
  stats.Add(v, 0.1, {.RawBytes = true});  // byte 19 holds no learn bit
  EXPECT_EQ(stats.Dropped(CellFilter::kLearning), 1);

  const CellTable table = stats.Snapshot(CellGrouping::kEcmCell);
  EXPECT_EQ(table.BankCount, 2);
  EXPECT_EQ(table.BankNames[1], "Right");
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Bank, 0);
  EXPECT_EQ(table.Rows[1].Bank, 1);
  EXPECT_EQ(table.Rows[1].Cell, 3);
  EXPECT_TRUE(table.LearnBitKnown);

  // A trim that is no number leaves the pack out.
  util::At(v, lt1::kRightBlockLearnValue) = std::numeric_limits<float>::quiet_NaN();
  stats.Add(v, 0.2, {.RawBytes = false});
  EXPECT_EQ(stats.Unreadable(), 1);
  EXPECT_EQ(stats.Packs(), 2);

  stats.Clear();
  EXPECT_EQ(stats.Packs(), 0);
  EXPECT_FALSE(stats.EcmCell(0, 3).Visited);
  EXPECT_TRUE(stats.Filters().IsOn(CellFilter::kLearning));
}

}  // namespace
}  // namespace gmecm::decode
