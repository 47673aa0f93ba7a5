/*
 * Checks the path from raw ECM bytes to shown values: the conversions per ECM type, the units,
 * horsepower from a speed history, and the bit table of the status bytes. The large table test
 * feeds packs through DecodeDataPack into one DecodeState per case and looks at the values after
 * the last pack. Other tests call ConvertDataPack, DecodeDataPackAgain, UpdateHorsepower and
 * BuildBitTable directly, to pin down what each leaves untouched. Order matters: the speed history
 * grows from pack to pack, and a repeat conversion rests on the last good pack, so each scenario
 * starts from its own state or history.
 */
#include "decode/convert.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "decode/bit_table.hpp"
#include "decode/data_pack.hpp"
#include "decode/horsepower.hpp"
#include "decode/state.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {
namespace {

// In the worked horsepower figure 140 is the speed in the drag-like term 1 - mean^2 / 140^2 and
// 0.85 is the divisor. Speeds of 140 and a mean of -140 in the cases are chosen against this first
// number, so changing it moves those edges.
constexpr HorsepowerConstants kConstants{140, 0.85f};
// Used for settings and expectations that must be handled without a NaN reaching the computed
// values; EXPECT_EQ could not match a NaN, as it is unequal to itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The settings a case changes; the rest are the defaults.
struct Given {
  // Designated initializers must follow declaration order, so moving a field here breaks cases
  // that set several, such as .SpeedUnit before .VssFactor.
  float EcmType = 1;
  // The two unit settings are read differently: a SpeedUnit of 2 still means km/h, while a
  // TempUnit of 2 stays Fahrenheit.
  float SpeedUnit = 0;
  float TempUnit = 0;
  // Multiplies the speed before the km/h factor: 60 mph with 1.25 is 75 mph, or about 120.7 km/h.
  float VssFactor = 1;
  // On ECM 165 the two voltages are 0 % and 100 % throttle. Byte 27 is about 0.529 V, so (0.529 -
  // 0.54) / (4.5 - 0.54) gives -0.27 %; byte 230 is 4.51 V and gives 100.25 %. Neither end is
  // clamped.
  float TpsZeroVolts = 0.54f;
  float TpsWotVolts = 4.5f;
  // Sets how many speed samples the horsepower spans: 8 at this default, 2 at the 1 s most
  // horsepower cases use.
  float UpdateTime = 0.25f;
  float VehicleWeight = 3500;

  // Copies each field over a default config::Settings, so a setting not listed here keeps its own
  // default in the cases too.
  config::Settings Settings() const {
    config::Settings s;
    s.EcmType = EcmType;
    s.SpeedUnit = SpeedUnit;
    s.TempUnit = TempUnit;
    s.VssFactor = VssFactor;
    s.TpsZeroVolts = TpsZeroVolts;
    s.TpsWotVolts = TpsWotVolts;
    s.UpdateTime = UpdateTime;
    s.VehicleWeight = VehicleWeight;
    return s;
  }
};

// One good data pack: the raw bytes it sets (others 0) and the cycle's pace clock.
struct Pack {
  // Pairs of slot number and byte value; they are floats because the value table holds raw bytes
  // and computed values alike.
  std::vector<std::pair<int, float>> bytes;
  // Cases that look at horsepower over several packs give their own times; for a single pack the
  // history is not filled, so this time does not show in the result.
  float pace_clock = 36000;
};

// A value after the last pack: exactly the float the single-precision order gives, or
// within `about` of a figure the documents round.
struct Expect {
  int slot;
  float value;
  // Zero doubles as the marker for an exact comparison, so a tolerance of 0 cannot be asked for
  // separately.
  float about = 0;
};

// For figures rounded in the documents; a plain {slot, value} pair stays an exact check.
Expect About(int slot, float value, float within) {
  return {slot, value, within};
}

// The status bytes the test runs with: column k expands slot 40 + k, so the closed-loop
// columns are slot 50 (ECM 165), 60 (ECM 730) and 57 ('93 LT1).
std::array<int, kStatusByteColumns> TestStatusBytes() {
  std::array<int, kStatusByteColumns> slots{};
  // The array counts from 0 and the columns from 1: column 10 sits at index 9 and names slot 50.
  for (int k = 1; k <= kStatusByteColumns; ++k) slots[static_cast<unsigned>(k - 1)] = 40 + k;
  return slots;
}

// One pack per (mph, pace clock): the speed as ECM 165 bytes 14 (whole) and 15 (1/256).
std::vector<Pack> Mph165(std::vector<std::pair<float, float>> mph_at) {
  // The caller's times become the packs' pace clocks, and their order is the order in which the
  // speed history receives them.
  std::vector<Pack> packs;
  for (auto [mph, t] : mph_at) {
    // Splits the speed so that the decoder can put it together again: 139.5 mph becomes 139 in
    // byte 14 and 0.5 x 256 = 128 in byte 15.
    const float whole = std::floor(mph);
    packs.push_back({{{14, whole}, {15, (mph - whole) * 256}}, t});
  }
  return packs;
}

// Each case runs its packs in order and compares what the last one leaves. Expected values written
// as float expressions repeat the order of the arithmetic, because regrouping it or working in
// double can change the last digit.
TEST(ConvertDataPack, ValuesPerEcmTypeUnitsAndHorsepower) {
  struct Case {
    const char* name;
    Given given;
    std::vector<Pack> packs;
    std::vector<Expect> expect;
  };
  // 129.7 hp: 0.000122 x 3500 x 0.5 x 50 x 10 / 0.85 / (1 - 25^2 / 140^2).
  const std::vector<Pack> accelerate_20_to_30 = Mph165({{20, 100}, {30, 101}});
  // Most cases need one pack, since a conversion depends on that pack's bytes and the settings.
  // Horsepower needs as many as the history is long: at UpdateTime 0.5 that is four, so 20 to 30
  // mph over 1.5 s gives 129.7 / 1.5, about 86.5 hp.
  const Case cases[] = {
      // ECM 165
      {"165 speed in mph, with the word's low byte", {}, {{{{14, 60}, {15, 128}}}}, {{67, 60.5f}}},
      {"165 speed in km/h",
       {.SpeedUnit = 1},
       {{{{14, 60}, {15, 128}}}},
       {{67, 60.5f * 1.60934f}}},  // 97.365
      {"165 VSS correction before the km/h factor",
       {.SpeedUnit = 1, .VssFactor = 1.25f},
       {{{{14, 60}}}},
       {{67, 60 * 1.25f * 1.60934f}}},
      {"165 any SpeedUnit but 0 is km/h",
       {.SpeedUnit = 2},
       {{{{14, 60}, {15, 128}}}},
       {{67, 60.5f * 1.60934f}}},
      {"165 throttle below the zero voltage",
       {},
       {{{{10, 27}}}},
       {{66, 27 * 0.01960784f}, About(68, -0.27f, 0.005f)}},
      {"165 throttle beyond the wide-open voltage",
       {},
       {{{{10, 230}}}},
       {{66, 230 * 0.01960784f}, About(68, 100.25f, 0.005f)}},
      {"165 throttle span of 0 reads 0",
       {.TpsZeroVolts = 2, .TpsWotVolts = 2},
       {{{{10, 230}}}},
       {{68, 0}}},
      {"165 throttle span of 0 at the zero voltage",
       {.TpsZeroVolts = 0, .TpsWotVolts = 0},
       {{{{10, 0}}}},
       {{68, 0}}},
      {"165 temperatures in Fahrenheit", {}, {{{{29, 212}, {8, 132}}}}, {{69, 212}, {70, 138.2f}}},
      {"165 temperatures in Celsius",
       {.TempUnit = 1},
       {{{{29, 212}, {8, 132}, {26, 212}}}},
       {{69, 100}, {70, 59}, {79, 212}}},  // 79 is no temperature on ECM 165
      {"165 only TempUnit 1 is Celsius", {.TempUnit = 2}, {{{{29, 212}}}}, {{69, 212}}},
      {"165 Celsius in single precision",
       {.TempUnit = 1},
       {{{{29, 1}}}},
       {{69, (1 + -32) / 1.8f}}},  // double precision gives -17.2222214
      {"165 air/fuel in single precision",
       {},
       {{{{47, 0}, {48, 68}}}},
       {{81, 6553.6f / 68.5f}}},  // double precision gives 95.6729889
      {"165 spark, air/fuel and words",
       {},
       {{{{39, 1}, {40, 0}, {47, 0}, {48, 255}, {45, 1}, {46, 0}, {52, 2}, {53, 3}}}},
       {{71, 256 / 2.844f}, {81, 6553.6f / 255.5f}, {80, 256 * 0.01525879f}, {84, 515}}},
      {"165 air/fuel of word 0 is limited to 99.8", {}, {{{}}}, {{81, 99.8f}}},
      {"165 plain bytes and scaled bytes",
       {},
       {{{{11, 32},
          {36, 3},
          {37, 64},
          {43, 7},
          {44, 25},
          {17, 100},
          {21, 120},
          {20, 128},
          {22, 129},
          {19, 130},
          {25, 56},
          {34, 138},
          {24, 40},
          {23, 41}}}},
       {{64, 800},
        {65, 3.25f},
        {72, 7},
        {73, 2.5f},
        {74, 442},
        {75, 120},
        {76, 128},
        {77, 129},
        {78, 130},
        {82, 700},
        {83, 138 * 0.1f},
        {87, 40},
        {88, 41}}},
      {"165 closed loop from bit 7 of column 10", {}, {{{{50, 0x81}}}}, {{86, 1}}},
      {"165 open loop when bit 7 of column 10 is clear",
       {},
       {{{{50, 0x7F}, {60, 0x80}}}},
       {{86, 0}}},

      // ECM 730
      {"730 spark advance", {.EcmType = 2}, {{{{39, 0x01}, {40, 0x00}}}}, {{71, 90}}},
      {"730 spark advance below 65536",
       {.EcmType = 2},
       {{{{39, 0xFF}, {40, 0xF0}}}},
       {{71, 5.625f}}},
      {"730 MAP volts and the value built on them",
       {.EcmType = 2},
       {{{{26, 102}}}},
       {{65, 102 * 0.01960784f}, {87, 102 * 0.01960784f * 18.23f + 10.9f}}},  // 2.0, 47.36
      {"730 value 87 in single precision",
       {.EcmType = 2},
       {{{{26, 1}}}},
       {{87, 1 * 0.01960784f * 18.23f + 10.9f}}},  // double precision gives 11.2574511
      {"730 air/fuel", {.EcmType = 2}, {{{{47, 0}, {48, 255}}}}, {{81, 6553.6f / 255.5f}}},
      {"730 air/fuel of word 0", {.EcmType = 2}, {{{}}}, {{81, 99.8f}}},
      {"730 coolant curve at 0", {.EcmType = 2}, {{{{30, 0}}}}, {{69, -25.28f}, {79, 0}}},
      {"730 coolant curve at 100",
       {.EcmType = 2},
       {{{{30, 100}}}},
       {About(69, 100.85f, 0.005f), {79, 100}}},
      {"730 coolant curve at 200", {.EcmType = 2}, {{{{30, 200}}}}, {About(69, 184.68f, 0.005f)}},
      {"730 coolant curve at 255", {.EcmType = 2}, {{{{30, 255}}}}, {About(69, 359.86f, 0.005f)}},
      // Grouped as written; double precision gives 1.78420484, left to right 1.78420401.
      {"730 coolant curve in single precision", {.EcmType = 2}, {{{{30, 9}}}}, {{69, 1.78420389f}}},
      {"730 three temperatures in Celsius",
       {.EcmType = 2, .TempUnit = 1},
       {{{{30, 212}, {8, 132}}}},
       {{79, 100}, {70, 59}}},
      {"730 speed, throttle, knock retard",
       {.EcmType = 2, .VssFactor = 0.5f},
       {{{{14, 61}, {24, 128}, {44, 128}}}},
       {{67, 30.5f}, {68, 50}, {73, 22.5f}}},
      {"730 closed loop from column 20", {.EcmType = 2}, {{{{60, 0x80}, {50, 0}}}}, {{86, 1}}},

      // '93 LT1
      {"LT1 coolant curve at 0", {.EcmType = 3}, {{{{28, 0}}}}, {{69, 308.73f}}},
      {"LT1 coolant curve at 0 in Celsius",
       {.EcmType = 3, .TempUnit = 1},
       {{{{28, 0}}}},
       {{69, (308.73f + -32) / 1.8f}}},  // 153.74
      {"LT1 coolant curve at 100", {.EcmType = 3}, {{{{28, 100}}}}, {About(69, 142.71f, 0.005f)}},
      {"LT1 coolant curve at 255", {.EcmType = 3}, {{{{28, 255}}}}, {About(69, 3.95f, 0.005f)}},
      // Grouped as written; double precision gives 216.290634, left to right 216.290665.
      {"LT1 coolant curve in single precision",
       {.EcmType = 3},
       {{{{28, 39}}}},
       {{69, 216.290649f}}},
      {"LT1 bytes at their own places",
       {.EcmType = 3},
       {{{{46, 20},
          {52, 55},
          {53, 64},
          {22, 172},
          {44, 30},
          {49, 5},
          {30, 10},
          {36, 100},
          {37, 51},
          {56, 1},
          {57, 6},
          {58, 0},
          {59, 131},
          {47, 1},
          {48, 1},
          {40, 9}}}},
       {{64, 500},
        {67, 55},
        {68, 25},
        {70, 192.2f},
        {71, 30},
        {73, 2.5f},
        {75, 44.2f},
        {79, 75.5f},
        {80, 262 * 0.007633588f},
        {81, 131 * 0.007633588f},
        {84, 257},
        {87, 28.06f / 2.71f},
        {88, 9}}},
      {"LT1 closed loop from column 17", {.EcmType = 3}, {{{{57, 0xFF}}}}, {{86, 1}}},

      // No formula without a known ECM type: only the horsepower is written.
      {"EcmType 0 leaves the values",
       {.EcmType = 0, .UpdateTime = 0},
       {{{{11, 40}, {14, 50}}}},
       {{64, 0}, {67, 0}, {85, 0}}},
      {"EcmType 4 leaves the values", {.EcmType = 4}, {{{{11, 40}}}}, {{64, 0}}},
      {"EcmType NaN leaves the values", {.EcmType = kNaN}, {{{{11, 40}}}}, {{64, 0}}},
      // The setting is rounded, halves to even: 2.6 is the '93 LT1, 2.5 the ECM 730.
      {"EcmType 2.6 is the LT1", {.EcmType = 2.6f}, {{{{46, 20}, {11, 40}}}}, {{64, 500}}},
      {"EcmType 2.5 is the 730", {.EcmType = 2.5f}, {{{{46, 20}, {11, 40}}}}, {{64, 1000}}},

      // Settings the file may hold unchecked.
      {"NaN speed correction", {.VssFactor = kNaN}, {{{{14, 60}}}}, {{67, 0}}},
      {"infinite speed correction", {.VssFactor = kInf}, {{{{14, 60}}}}, {{67, 0}}},
      {"NaN throttle voltage", {.TpsZeroVolts = kNaN}, {{{{10, 60}}}}, {{68, 0}}},

      // Horsepower (value 85)
      {"hp 20 to 30 mph in 1 s",
       {.UpdateTime = 1},
       accelerate_20_to_30,
       {About(85, 129.7f, 0.05f)}},
      {"hp history is in mph with km/h shown",
       {.SpeedUnit = 1, .UpdateTime = 1},
       accelerate_20_to_30,
       {About(67, 30 * 1.60934f, 0.001f), About(85, 129.7f, 0.05f)}},
      {"hp history not filled yet", {.UpdateTime = 1}, Mph165({{30, 101}}), {{85, 0}}},
      {"hp at 0.5 s compares speeds 1.5 s apart",
       {.UpdateTime = 0.5f},
       Mph165({{20, 100}, {22, 100.5f}, {25, 101}, {30, 101.5f}}),
       {About(85, 129.7f / 1.5f, 0.05f)}},
      {"hp steady speed", {.UpdateTime = 1}, Mph165({{50, 100}, {50, 101}}), {{85, 0}}},
      {"hp braking is negative",
       {.UpdateTime = 1},
       Mph165({{30, 100}, {20, 101}}),
       {About(85, -129.7f, 0.05f)}},
      {"hp hard braking stops at -999",
       {.UpdateTime = 1},
       Mph165({{130, 100}, {10, 101}}),
       {{85, -999}}},
      {"hp 140 mph at the start", {.UpdateTime = 1}, Mph165({{140, 100}, {100, 101}}), {{85, 0}}},
      {"hp 140 mph at the end", {.UpdateTime = 1}, Mph165({{100, 100}, {140, 101}}), {{85, 0}}},
      {"hp just below 140 mph is large but limited",
       {.UpdateTime = 1},
       Mph165({{120, 100}, {139.5f, 100.25f}}),
       {{85, 999}}},
      {"hp with samples at the same time",
       {.UpdateTime = 1},
       Mph165({{20, 100}, {30, 100}}),
       {{85, 0}}},
      {"hp with N of 1", {.UpdateTime = 2}, Mph165({{20, 100}, {30, 102}}), {{85, 0}}},
      {"hp with N of 0", {.UpdateTime = 3}, Mph165({{20, 100}, {30, 103}, {40, 106}}), {{85, 0}}},
      // An interval of 0: the pace clock does not move, so every sample has the same time.
      {"hp with UpdateTime 0",
       {.UpdateTime = 0},
       Mph165({{20, 100}, {30, 100}, {40, 100}}),
       {{85, 0}}},
      {"hp with negative UpdateTime",
       {.UpdateTime = -1},
       Mph165({{20, 100}, {30, 101}}),
       {{85, 0}}},
      {"hp with VehicleWeight 0",
       {.UpdateTime = 1, .VehicleWeight = 0},
       accelerate_20_to_30,
       {{85, 0}}},
      {"hp with NaN VehicleWeight",
       {.UpdateTime = 1, .VehicleWeight = kNaN},
       accelerate_20_to_30,
       {{85, 0}}},
      // A negative VssFactor makes the mean speed exactly -140: the divisor is 0.
      {"hp mean speed of -140",
       {.VssFactor = -1, .UpdateTime = 1},
       Mph165({{130, 100}, {150, 101}}),
       {{85, 999}}},
  };
  const auto status_bytes = TestStatusBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const config::Settings settings = c.given.Settings();
    // Begins anew for each case, so no speed sample or value carries over from the case before;
    // the packs within a case share it, which is what fills the history.
    DecodeState state;
    for (const Pack& pack : c.packs) {
      // Clears the raw slots before each pack, so a byte the pack does not name reads 0 and not
      // what the last pack left. The computed values stay, as they would between packs.
      for (int slot = 1; slot <= kRawByteCount; ++slot) util::At(state.ValueTable, slot) = 0;
      for (auto [slot, value] : pack.bytes) state.ValueTable[static_cast<unsigned>(slot)] = value;
      // Must come after the pack's bytes are in place; it turns the status bytes into bits and
      // takes the speed sample at this pack's clock.
      DecodeDataPack(state, status_bytes, settings, pack.pace_clock, kConstants);
    }
    // Runs for every case, also those with NaN, infinite or zero settings: whatever the input, no
    // computed value may end up NaN or infinite.
    for (int slot = kFirstComputedValue; slot <= kValueCount; ++slot)
      EXPECT_TRUE(std::isfinite(state.ValueTable[static_cast<unsigned>(slot)])) << "value " << slot;
    for (const Expect& e : c.expect) {
      const float got = state.ValueTable[static_cast<unsigned>(e.slot)];
      // EXPECT_EQ on floats allows no rounding difference at all, so the single-precision cases
      // fail if a formula is evaluated in double.
      if (e.about == 0)
        EXPECT_EQ(got, e.value) << "value " << e.slot;
      else
        EXPECT_NEAR(got, e.value, e.about) << "value " << e.slot;
    }
  }
}

// RPM byte 40 x 25 gives 1000. With the type unknown the next byte, 80, must not turn it into
// 2000.
TEST(ConvertDataPack, KeepsTheValuesOfTheLastPackWhenTheEcmTypeIsUnknown) {
  DecodeState state;
  config::Settings settings = Given{}.Settings();
  state.ValueTable[11] = 40;
  // Called without status bytes or a bit table built here, as the RPM looked at below needs
  // neither.
  ConvertDataPack(state, settings, 100, kConstants);
  settings.EcmType = 0;
  state.ValueTable[11] = 80;
  ConvertDataPack(state, settings, 100.25f, kConstants);
  EXPECT_EQ(state.ValueTable[64], 1000);
}

// Converting again (the settings read anew) works on the good pack the values stand for:
// never on a table no pack filled, never on the bytes a failed reply left in slots 1..63,
// and never as a new speed sample.
TEST(DecodeDataPackAgain, ConvertsOnlyTheGoodPackAndTakesNoSpeedSample) {
  const auto status_bytes = TestStatusBytes();
  config::Settings settings = Given{}.Settings();  // ECM 165, mph

  // Before the first good pack: nothing to convert, nothing shown.
  DecodeState fresh;
  // Takes neither a pace clock nor the horsepower constants, unlike DecodeDataPack: a repeat
  // conversion is no new moment in time.
  DecodeDataPackAgain(fresh, status_bytes, settings);
  // The table is all zeros, and converting it would show plausible readings, such as the -40 a
  // coolant byte of 0 stands for.
  EXPECT_FALSE(HoldsGoodPack(fresh));
  EXPECT_EQ(fresh.ValueTable[70], 0) << "coolant of an empty table: no -40";
  EXPECT_EQ(fresh.SpeedHistory[0].Time, 0) << "no sample";

  // A good pack at 60 mph, coolant byte 132, then a failed reply over slots 1..63.
  DecodeState state;
  util::At(state.ValueTable, 14) = 60;
  util::At(state.ValueTable, 8) = 132;
  util::At(state.ValueTable, 50) = 0x80;  // closed loop
  DecodeDataPack(state, status_bytes, settings, 100, kConstants);
  ASSERT_TRUE(HoldsGoodPack(state));
  // A marker: after a single sample the horsepower is 0, so a value worked out again would show as
  // a change from 123.
  state.ValueTable[85] = 123;  // the pack's horsepower, whatever it was
  // Copied after the good pack is decoded and before the repeat, to compare slot by slot below.
  const SpeedSamples history = state.SpeedHistory;
  // Stands in for the failed reply. A 7 in every raw slot would read as about 7 mph, and in slot
  // 50 it has bit 7 clear, so a conversion of these bytes would give wrong speed, coolant and
  // closed loop.
  for (int slot = 1; slot <= kRawByteCount; ++slot) util::At(state.ValueTable, slot) = 7;

  // Both units change, so the values must really be converted again: 60 mph becomes 96.56 km/h and
  // 138.2 F becomes 59 C.
  settings.SpeedUnit = 1;
  settings.TempUnit = 1;
  DecodeDataPackAgain(state, status_bytes, settings);
  EXPECT_TRUE(HoldsGoodPack(state));
  EXPECT_NEAR(state.ValueTable[67], 96.56f, 0.01f) << "60 mph in km/h, from the good pack";
  EXPECT_NEAR(state.ValueTable[70], 59, 0.001f) << "138.2 F in C";
  // Slot 50 now holds 7, which would mean open loop; the 1 has to come from the 0x80 of the good
  // pack.
  EXPECT_EQ(state.ValueTable[86], 1) << "the good pack's bit table";
  EXPECT_EQ(state.ValueTable[85], 123);
  // The good pack is not written back over the raw slots, so the repeat leaves the failed reply's
  // bytes where they are.
  EXPECT_EQ(state.ValueTable[14], 7) << "the raw slots are the exchange's";
  for (std::size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(state.SpeedHistory[i].Time, history[i].Time) << "slot " << i;
    EXPECT_EQ(state.SpeedHistory[i].Speed, history[i].Speed) << "slot " << i;
  }

  // Another ECM type: the pack is none of its packs.
  settings.EcmType = 2;
  // Bytes sit at different places for each type, so reading an ECM 165 pack as a 730 would give
  // false values; the state then stands for no pack.
  DecodeDataPackAgain(state, status_bytes, settings);
  EXPECT_FALSE(HoldsGoodPack(state));
}

// Both effects of an unknown type are checked on a state that already holds a good pack, since on
// an empty one they could not be told from nothing having happened.
TEST(ConvertDataPack, AnUnknownEcmTypeTakesNoSpeedSampleAndStandsForNoPack) {
  DecodeState state;
  config::Settings settings = Given{}.Settings();
  state.ValueTable[14] = 60;
  ConvertDataPack(state, settings, 100, kConstants);
  ASSERT_TRUE(HoldsGoodPack(state));
  settings.EcmType = 7;
  ConvertDataPack(state, settings, 100.25f, kConstants);
  EXPECT_FALSE(HoldsGoodPack(state));
  // The newest sample is kept at slot N, index n - 1, even before the history is full. With the
  // default UpdateTime N is 8, so index 7 still has the first pack's time of 100 and not 100.25.
  const int n = SpeedHistoryLength(settings.UpdateTime);
  EXPECT_EQ(state.SpeedHistory[static_cast<std::size_t>(n - 1)].Time, 100) << "no new sample";
}

// The lengths fit 2 s divided by UpdateTime, cut to a whole number and held to 0..20: 2 / 0.3 =
// 6.67 gives 6, 2 / 0.05 = 40 gives 20, and 2.5 s gives 0. An interval of 0 takes the upper limit;
// negative, NaN and infinite ones give 0.
TEST(Horsepower, HistorySpanFollowsUpdateTime) {
  const std::pair<float, int> cases[] = {
      {0.25f, 8}, {0.5f, 4}, {0.3f, 6}, {0.05f, 20}, {1, 2},    {1.5f, 1},
      {2, 1},     {2.5f, 0}, {0, 20},   {-1, 0},     {kNaN, 0}, {kInf, 0},
  };
  for (auto [update_time, n] : cases)
    EXPECT_EQ(SpeedHistoryLength(update_time), n) << "UpdateTime " << update_time;
}

TEST(Horsepower, HistoryKeepsMphOldestFirst) {
  // With SpeedUnit 1 the speeds passed in are km/h, so the history must divide them by 1.60934
  // before keeping them.
  config::Settings settings = Given{.SpeedUnit = 1, .UpdateTime = 0.5f}.Settings();
  SpeedSamples history{};
  const float kmh[] = {10, 20, 100, 40, 50};
  float t = 50;
  // The samples get the times 50 to 54. One second apart is exactly two cycles of 0.5 s, so none
  // is parted from the next by too long a gap.
  for (float speed : kmh) UpdateHorsepower(history, speed, t++, settings, kConstants);
  // N = 4: the first sample has left, slots 1..4 hold the last four, slot 5 is untouched.
  EXPECT_NEAR(history[0].Speed, 20 / 1.60934f, 1e-4f);
  // Time 51 belongs to the second sample: the fifth pushed out the first, taken at 50.
  EXPECT_EQ(history[0].Time, 51);
  EXPECT_NEAR(history[1].Speed, 62.1f, 0.05f);  // 100 km/h
  EXPECT_EQ(history[3].Time, 54);
  // Times begin at zero and the samples start at 50, so a 0 here shows that nothing was written
  // past slot N.
  EXPECT_EQ(history[4].Time, 0);
}

// A sample from before a gap of more than two cycles (the pack converted at start-up, the
// menu, a lost link) does not count: at a steady speed the figure stays 0. N is 8 here, so
// each run goes on until the first sample would be slot 1.
TEST(Horsepower, NoSampleCountsAcrossAGapOfMoreThanTwoCycles) {
  // `count` samples of `mph` from `time` on, `step` seconds apart.
  const auto run = [](float time, float step, float mph, int count) {
    // A count of 1 makes a lone sample, for which the step has no effect.
    std::vector<std::pair<float, float>> samples;
    for (int i = 0; i < count; ++i) samples.push_back({time + step * static_cast<float>(i), mph});
    return samples;
  };
  // The first list is taken by value, so it can be extended and returned without changing the
  // caller's.
  const auto joined = [](std::vector<std::pair<float, float>> a,
                         const std::vector<std::pair<float, float>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> samples;  // time, mph
    bool counts;                                   // the last figure is above 0
  };
  // In the first three cases the lone early sample reaches slot 1 when the eighth sample comes,
  // and would then look like an acceleration to 60 mph, or a huge step back in time. Ten more
  // samples carry each run past that point. The last case has exactly eight, 0.5 s apart, which is
  // two cycles of 0.25 s and so just within the limit.
  const Case cases[] = {
      {"the start-up's zero pack, then a steady 60 mph 15 s later",
       joined(run(100, 0, 0, 1), run(115, 0.25f, 60, 10)), false},
      {"a steady 60 mph, a lost link of three cycles, and 60 again",
       joined(run(100, 0.25f, 20, 1), run(101, 0.25f, 60, 10)), false},
      {"the clock back past midnight", joined(run(86399.75f, 0, 0, 1), run(0.25f, 0.25f, 60, 10)),
       false},
      {"two cycles between samples still count",
       {{100, 20},
        {100.5f, 22},
        {101, 24},
        {101.5f, 26},
        {102, 28},
        {102.5f, 30},
        {103, 32},
        {103.5f, 34}},
       true},
  };
  const config::Settings settings = Given{}.Settings();  // UpdateTime 0.25 s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty for each case, so a sample from the case before cannot fill a slot early.
    SpeedSamples history{};
    float hp = 0;
    // These pairs are time first and speed second, the reverse of what Mph165 takes.
    for (auto [time, mph] : c.samples) {
      hp = UpdateHorsepower(history, mph, time, settings, kConstants);
      // Looked at after every sample, not just at the end: the early sample is in slot 1 for a
      // single update and has left by the last one.
      if (!c.counts) {
        EXPECT_EQ(hp, 0) << "at " << time;
      }
    }
    // Only the last figure counts here, as the history has its eight samples no sooner than that.
    if (c.counts) {
      EXPECT_GT(hp, 0);
    }
  }
}

// Row r holds the bit of value 2^(r-1). For 0x05 = 4 + 1 that sets rows 1 and 3; 0x80 sets row 8
// alone, the row from which closed loop is read.
TEST(BitTable, ExpandsEachStatusByteMostSignificantBitLast) {
  struct Case {
    const char* name;
    float byte;
    std::array<float, kBitRows> rows;  // rows 1..8: bits of value 1..128
  };
  const Case cases[] = {
      {"0x05", 0x05, {1, 0, 1, 0, 0, 0, 0, 0}}, {"0x81", 0x81, {1, 0, 0, 0, 0, 0, 0, 1}},
      {"0xFF", 0xFF, {1, 1, 1, 1, 1, 1, 1, 1}}, {"0x00", 0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"0x80", 0x80, {0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueSlots values{};
    values[5] = c.byte;
    BitGrid bits;
    // Index 0 is column 1, so column 1 expands slot 7, which stays 0 and shows that the bits of
    // slot 5 do not spill into the column beside it.
    const int status_bytes[] = {7, 5};  // column 2 expands slot 5
    BuildBitTable(values, status_bytes, bits);
    for (int row = 1; row <= kBitRows; ++row) {
      EXPECT_EQ(bits.At(row, 2), c.rows[static_cast<unsigned>(row - 1)]) << "row " << row;
      EXPECT_EQ(bits.At(row, 1), 0) << "row " << row << " of slot 7 (0)";
    }
  }
}

TEST(BitTable, ColumnsWithoutAStatusByteAreZero) {
  ValueSlots values{};
  // Every slot a column could wrongly expand has all its bits set, so such a column would show
  // ones where zeros are expected.
  values.fill(0xFF);
  values[0] = 0;
  BitGrid bits;
  // Filling the grid with ones first proves that the zeros below are written by BuildBitTable, and
  // not left from an empty grid. Columns without a status byte must be cleared, or they would keep
  // old bits.
  bits.bits.fill(1);
  // Column 1 unset (0), column 2 outside the table, columns 4..20 beyond the list.
  const int status_bytes[] = {0, 89, 3};
  BuildBitTable(values, status_bytes, bits);
  // Goes over the whole grid: column 3 expands slot 3, which is 0xFF, and so has ones in all its
  // rows, while every other column must be 0.
  for (int column = 1; column <= kStatusByteColumns; ++column) {
    for (int row = 1; row <= kBitRows; ++row)
      EXPECT_EQ(bits.At(row, column), column == 3 ? 1 : 0) << "row " << row << " column " << column;
  }
}

}  // namespace
}  // namespace gmecm::decode
