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

// Slot numbers that other rooms rely on; all other meanings come from the form file.
inline constexpr int kEngineSpeedValue = 64;    // RPM
inline constexpr int kThrottleVoltsValue = 66;  // volts
inline constexpr int kVehicleSpeedValue = 67;   // mph or km/h
inline constexpr int kThrottleValue = 68;       // percent
inline constexpr int kHorsepowerValue = 85;
inline constexpr int kClosedLoopValue = 86;  // 1 closed loop, 0 open loop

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
