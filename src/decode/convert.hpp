#pragma once
// Data pack conversion: computes slots 64..88 of the value table from the raw bytes in
// slots 1..63, with one set of formulas per ECM type (the ECM profile names it,
// decode/ecm_profile.hpp), in single precision and in the order of the formulas.
//
// Units: vehicle speed (67) is in mph, or km/h when SpeedUnit is not 0; the temperatures
// (69, 70, and 79 on ECM 730) are in Fahrenheit, or Celsius when TempUnit is 1. Value 85 is
// the calculated horsepower (decode/horsepower.hpp), value 86 the closed-loop flag taken
// from the bit table, which BuildBitTable must have filled from the same pack.
//
// With an EcmType that has no profile (0 before any settings are stored, or a type the
// program does not know) no formula applies: the computed slots keep their content, no
// speed sample enters the horsepower's history, and the values stand for no pack
// (decode::HoldsGoodPack is false).

#include "config/settings.hpp"
#include "decode/horsepower.hpp"
#include "decode/state.hpp"

namespace gmecm::decode {

// The slots the conversion writes, by the names the form files give them. Engine speed,
// throttle, vehicle speed, horsepower and the closed-loop flag are what other rooms rely
// on; the words shown with every value come from the form file.
inline constexpr int kEngineSpeedValue = 64;    // RPM
inline constexpr int kThrottleVoltsValue = 66;  // volts
inline constexpr int kVehicleSpeedValue = 67;   // mph or km/h
inline constexpr int kThrottleValue = 68;       // percent
inline constexpr int kAirTempValue = 69;        // manifold air temperature, F or C
inline constexpr int kCoolantTempValue = 70;    // F or C
inline constexpr int kSparkAdvanceValue = 71;   // degrees
inline constexpr int kKnockCountsValue = 72;
inline constexpr int kKnockRetardValue = 73;  // degrees
inline constexpr int kO2SensorValue = 74;     // mV; the left one on the '93 LT1
inline constexpr int kDesiredIdleValue = 82;  // RPM
inline constexpr int kBatteryVoltsValue = 83;
inline constexpr int kRunTimeValue = 84;  // seconds
inline constexpr int kHorsepowerValue = 85;
inline constexpr int kClosedLoopValue = 86;   // 1 closed loop, 0 open loop
inline constexpr int kIacPositionValue = 88;  // steps

// The slots whose value depends on the ECM type. The two TPI ECMs (165 and 730) share the
// fuel trims and the pulse width.
namespace tpi {
inline constexpr int kBlmCellValue = 75;
inline constexpr int kBlockLearnValue = 76;  // BLM
inline constexpr int kIntegratorValue = 77;  // INT
inline constexpr int kFineCorrectionValue = 78;
inline constexpr int kBasePulseWidthValue = 80;  // ms
inline constexpr int kAirFuelRatioValue = 81;
}  // namespace tpi
namespace ecm165 {
inline constexpr int kMassAirFlowValue = 65;  // gm/sec
inline constexpr int kLoadValue = 79;
inline constexpr int kIacStepCommandValue = 87;
}  // namespace ecm165
namespace ecm730 {
inline constexpr int kMapVoltsValue = 65;
inline constexpr int kAirTempCountValue = 79;      // the MAT sensor's A/D count, as a temperature
inline constexpr int kManifoldPressureValue = 87;  // kPa
}  // namespace ecm730
namespace lt1 {
inline constexpr int kMapVoltsValue = 65;
inline constexpr int kRightO2SensorValue = 75;  // mV
inline constexpr int kLeftBlockLearnValue = 76;
inline constexpr int kRightBlockLearnValue = 77;
inline constexpr int kBlmCellValue = 78;
inline constexpr int kAverageIntegratorValue = 79;
inline constexpr int kLeftPulseWidthValue = 80;    // ms
inline constexpr int kRightPulseWidthValue = 81;   // ms
inline constexpr int kManifoldPressureValue = 87;  // kPa
}  // namespace lt1

// A new good data pack in slots 1..63: its values, its speed sample into the horsepower's
// history, and the pack kept as the one the values stand for (DecodeState::PackProfile and
// PackBytes). Only a good pack the ECM sent (or the offline simulator made) comes here:
// every call is a sample of the history.
// Settings read: EcmType, SpeedUnit, TempUnit, VssFactor, TpsZeroVolts, TpsWotVolts, and
// for the horsepower UpdateTime, VehicleWeight. `pace_clock` is the scheduled time of the
// current cycle (seconds since midnight), the time stamp of the horsepower's speed sample.
// Every value written is finite, whatever the settings hold.
void ConvertDataPack(DecodeState& state, const config::Settings& settings, float pace_clock,
                     const HorsepowerConstants& constants);

// The formulas of each ECM type (EcmProfile::Convert): every computed value but the
// horsepower, from the raw bytes and the bit table.
void Convert165(ValueSlots& values, const BitGrid& bits, const config::Settings& settings);
void Convert730(ValueSlots& values, const BitGrid& bits, const config::Settings& settings);
void ConvertLT1(ValueSlots& values, const BitGrid& bits, const config::Settings& settings);

}  // namespace gmecm::decode
