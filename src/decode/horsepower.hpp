#pragma once
// The calculated horsepower (value 85): the kinetic energy gained between the oldest and
// the newest of the last N speed samples, over the time between them, through the
// driveline losses, raised as the mean speed nears the top speed.
//
// N, the history span, follows UpdateTime: N = whole part of 2 / UpdateTime, at most 20, so
// the two samples compared lie about two seconds apart at any update interval (N - 1
// intervals: 1.75 s at the default 0.25 s). From UpdateTime 1 s upwards N is 2 or less; a
// span below 2 samples has no speed change to measure and gives 0.

#include <array>

#include "config/settings.hpp"

namespace gmecm::decode {

// Fixed at start-up with the program's other constants.
struct HorsepowerConstants {
  float TopSpeed = 140;               // mph; at or above it the figure is 0
  float DrivelineEfficiency = 0.85f;  // share of the engine's power that reaches the wheels
};

// One sample: speed in mph, time in seconds since midnight (the cycle's pace clock).
struct SpeedSample {
  float Speed = 0;
  float Time = 0;
};

inline constexpr int kSpeedHistorySize = 20;
// Slot 1 (the oldest) at index 0. A time of 0 marks a slot not filled yet.
using SpeedSamples = std::array<SpeedSample, kSpeedHistorySize>;

inline constexpr float kKmhPerMph = 1.60934f;

// N for an update interval: 0..20. An interval of 0 gives 20; a negative one, or one above
// 2 s, gives 0.
int SpeedHistoryLength(float update_time);

// One sample of a good data pack, and only of one: a table no pack filled must never
// enter the history (a 0 mph sample before a steady 61 mph reads as hundreds of hp).
// Empties the history first when its newest sample lies more than two cycles (of
// UpdateTime) before `pace_clock`, or after it. Shifts the history by one sample, enters `speed`
// (value 67, in the unit of SpeedUnit) at `pace_clock`, and returns the horsepower between slot 1
// and slot N, within -999..999 (negative while braking). Settings read: UpdateTime, SpeedUnit,
// VehicleWeight. The result is always finite: 0 when the figure cannot be computed.
float UpdateHorsepower(SpeedSamples& history, float speed, float pace_clock,
                       const config::Settings& settings, const HorsepowerConstants& constants);

}  // namespace gmecm::decode
