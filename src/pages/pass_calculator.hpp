#pragma once
// The arithmetic of the pass calculator: a drag-strip timer driven by the vehicle speed.
//
// Once the speed exceeds the pass threshold the calculator integrates speed over time into
// distance (trapezoid rule) and finds, by linear interpolation between the two latest
// samples, the time to 60 ft, the time to 60 mph, time and speed at 1/8 mile (660 ft) and at
// 1/4 mile (1320 ft), and the engine speed and throttle at the 1/4 mile mark.
//
// PassState is the pass in progress and outlives the page; a PassCalculator is made on each
// entry to the page and holds what the page forgets: the results, the latest samples and
// the trigger. All arithmetic is single precision in the order written.

#include <array>

#include "config/settings.hpp"

namespace gmecm::pages {

// The pass in progress; the program keeps it while other pages run. The space bar clears
// it.
struct PassState {
  float Speed = 0;      // the latest speed, mph
  float StartTime = 0;  // seconds since midnight the pass began; 0 = no pass started
  float Elapsed = 0;    // seconds from StartTime to the latest integrated sample
  float Distance = 0;   // feet covered since StartTime
  float StepTime = 0;   // clock reading of the latest calculation step
};

// PassResults slots 1..8 (slot 0 unused); 0 means "not reached yet".
enum PassResult {
  k60FtTime = 1,      // s
  k60MphTime,         // s
  kEighthMileTime,    // s
  kEighthMileSpeed,   // mph
  kQuarterMileTime,   // s
  kQuarterMileSpeed,  // mph
  kQuarterMileRpm,    // value 64 at the 1/4 mile step
  kQuarterMileTps,    // value 68 (%) at the 1/4 mile step
};
inline constexpr int kPassResultCount = 8;
using PassResults = std::array<float, kPassResultCount + 1>;

// Feet per second per mph, halved for the trapezoid (5280 / 3600 / 2).
inline constexpr float kHalfFeetPerSecondPerMph = 0.7333333f;
inline constexpr float kMphPerKmh = 1.60934f;

// One calculation step's readings.
struct PassSample {
  float now = 0;       // seconds since midnight
  float speed = 0;     // mph
  float rpm = 0;       // value 64
  float throttle = 0;  // value 68, %
};

// The speed of the next calculation step: offline (EcmMode 1) a simulated car that
// accelerates from `previous`; with a car, value 67 in mph (divided back from km/h when
// SpeedUnit is not 0).
float NextPassSpeed(const config::Settings& settings, float value67, float previous);

struct PassCalculator {
  // Page entry: no results, no samples; the trigger derived from TriggerMethod and
  // PassTrigger. `state` is kept as it is.
  PassCalculator(PassState& state, const config::Settings& settings);

  // The throttle trigger (TriggerMethod 1), run at each step before the new speed is
  // taken: the threshold stays out of reach (100 mph) until the throttle first reaches
  // the trigger throttle, and is 0 from then on. Does nothing in the speed method.
  void ArmTrigger(float throttle);

  // One step's sample: the speed becomes state.Speed; a pass starts when it is above the
  // threshold and none is running, and is integrated while it stays above; the crossings
  // not yet found are looked for between the two latest samples.
  void Take(const PassSample& sample);

  // The space bar: results and the pass cleared. The trigger is not re-armed.
  void Reset();

  PassState& state;
  bool ThrottleMethod = false;
  float TriggerThrottle = 0;  // T, %; 0 in the speed method or when out of range
  float PassThreshold = 0;    // mph the speed must exceed to start a pass
  PassResults Results{};

  // The latest integrated sample, the one before it and the differences between them.
  float SampleSpeed = 0;
  float PreviousSpeed = 0, PreviousElapsed = 0, PreviousDistance = 0;
  float dV = 0, dT = 0, dD = 0;
};

}  // namespace gmecm::pages
