// Offline mode drives a car: ten minutes of the simulated drive for each ECM type, every
// value the conversion computes within its physical range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decode/convert.hpp"
#include "link/acquisition_cycle.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::link {
namespace {

// One range check with both ends included: the converted value in `slot` has to lie in low..high,
// and `what` names it in the failure message.
struct Bound {
  int slot;
  const char* what;
  float low, high;
};

// What every type computes, in Celsius and mph.
const std::vector<Bound> kCommonBounds = {
    {decode::kEngineSpeedValue, "engine speed RPM", 0, 7000},
    {decode::kThrottleVoltsValue, "throttle volts", 0, 5},
    {decode::kVehicleSpeedValue, "road speed mph", 0, 160},
    // Full throttle's 4.5 V is a count above the calibrated WOT reading: 100.25 %.
    {decode::kThrottleValue, "throttle %", 0, 100.5f},
    {decode::kAirTempValue, "air temperature C", -40, 130},
    {decode::kCoolantTempValue, "coolant C", -40, 130},
    {decode::kSparkAdvanceValue, "spark advance degrees", -10, 60},
    {decode::kKnockCountsValue, "knock counts", 0, 255},
    {decode::kKnockRetardValue, "knock retard degrees", 0, 45},
    {decode::kO2SensorValue, "O2 mV", 0, 1130},
    {decode::kDesiredIdleValue, "desired idle RPM", 500, 1500},
    {decode::kBatteryVoltsValue, "battery volts", 9, 16},
    {decode::kRunTimeValue, "run time s", 0, 65535},
    {decode::kHorsepowerValue, "horsepower (negative while slowing down)", -600, 600},
    {decode::kClosedLoopValue, "closed loop", 0, 1},
    {decode::kIacPositionValue, "IAC steps", 0, 255},
};

// Added for types 1 and 2 only; type 3 brings its BLM cell, block learn and pulse width ranges in
// its own list, under lt1 slots.
const std::vector<Bound> kTpiBounds = {
    {decode::tpi::kBlmCellValue, "BLM cell", 0, 15},
    {decode::tpi::kBlockLearnValue, "BLM", 0, 255},
    {decode::tpi::kIntegratorValue, "INT", 0, 255},
    {decode::tpi::kFineCorrectionValue, "fine correction", 0, 255},
    {decode::tpi::kBasePulseWidthValue, "pulse width ms", 0, 30},
    {decode::tpi::kAirFuelRatioValue, "A/F", 10, 20},
};

// What one pass of the test needs: the type number that goes into the settings, the name shown
// with failures, and the ranges checked for that type alone.
struct EcmCase {
  float ecm_type;
  const char* name;
  std::vector<Bound> own;
};

const EcmCase kCases[] = {
    {1,
     "ECM 165",
     {{decode::ecm165::kMassAirFlowValue, "airflow g/s", 0, 300},
      {decode::ecm165::kLoadValue, "load %", 0, 100},
      {decode::ecm165::kIacStepCommandValue, "IAC step command", 0, 255}}},
    {2,
     "ECM 730",
     {{decode::ecm730::kMapVoltsValue, "MAP volts", 0, 5},
      {decode::ecm730::kAirTempCountValue, "air temperature count C", -40, 150},
      {decode::ecm730::kManifoldPressureValue, "MAP kPa", 10, 105}}},
    {3,
     "'93 LT1",
     {{decode::lt1::kMapVoltsValue, "MAP volts", 0, 5},
      {decode::lt1::kRightO2SensorValue, "right O2 mV", 0, 1130},
      {decode::lt1::kLeftBlockLearnValue, "left BLM", 0, 255},
      {decode::lt1::kRightBlockLearnValue, "right BLM", 0, 255},
      {decode::lt1::kBlmCellValue, "BLM cell", 0, 15},
      {decode::lt1::kAverageIntegratorValue, "average INT", 0, 255},
      {decode::lt1::kLeftPulseWidthValue, "left pulse width ms", 0, 30},
      {decode::lt1::kRightPulseWidthValue, "right pulse width ms", 0, 30},
      {decode::lt1::kManifoldPressureValue, "MAP kPa", 10, 105}}},
};

// Each type gets a fresh fixture, so no clock or pack count carries over from the type before. The
// loop advances the fixture's clock by hand, turns the acquisition cycle once and checks the value
// table whenever that turn brought a pack.
TEST(OfflineDrive, TenMinutesOfEveryTypeStayWithinPhysicalRanges) {
  for (const EcmCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Bound> bounds = kCommonBounds;
    if (c.ecm_type != 3) bounds.insert(bounds.end(), kTpiBounds.begin(), kTpiBounds.end());
    bounds.insert(bounds.end(), c.own.begin(), c.own.end());
    test::ProgramFixture f;
    config::Settings s = test::CycleSettings();
    s.EcmType = c.ecm_type;
    // The units have to match those of the ranges: in Fahrenheit a coolant at 100 C would read 212
    // and break the limit of 130.
    s.TempUnit = 1;
    s.SpeedUnit = 0;
    f.Start(s);
    float fastest = 0, highest_rpm = 0;
    int failures = 0;
    const std::int64_t end = f.clock.MonotonicMicros() + 10 * 60 * 1'000'000LL;
    float packs = 0;
    // The failure limit is looked at between turns, so the pack that reaches 40 is still checked
    // to its last range.
    while (f.clock.MonotonicMicros() < end && failures < 40) {
      // Steps of 50 ms make 12,000 turns in ten minutes; at four packs a second about one turn in
      // five brings a pack.
      f.clock.Advance(50'000);
      AcquisitionCycle(f.Cycle());
      // Equal counts mean that this turn brought no pack, and the table holds nothing that has not
      // been checked already.
      if (f.program.cycle.GoodPackCount == packs) continue;
      // Messages number the packs from 0, while `packs` already counts this one.
      const int pack = static_cast<int>(packs++);
      const decode::ValueSlots& v = f.program.decode.ValueTable;
      for (const Bound& b : bounds) {
        const float value = v[static_cast<std::size_t>(b.slot)];
        // Stated as what passes, so that a NaN, for which both comparisons are false, is reported
        // too.
        if (value >= b.low && value <= b.high) continue;
        ADD_FAILURE() << b.what << " (value " << b.slot << ") is " << value << " at pack " << pack
                      << ", not within " << b.low << ".." << b.high;
        ++failures;
      }
      fastest = std::max(fastest, v[decode::kVehicleSpeedValue]);
      highest_rpm = std::max(highest_rpm, v[decode::kEngineSpeedValue]);
    }
    // Ten minutes at four a second are 2400 packs; 2399 will do, as the last may still be due when
    // the time is up.
    EXPECT_GE(packs, 10 * 60 * 4 - 1) << "four packs a second";
    // A drive, not an idle: full throttle through the gears and a cruise.
    EXPECT_GT(fastest, 60);
    EXPECT_GT(highest_rpm, 4000);
  }
}

}  // namespace
}  // namespace gmecm::link
