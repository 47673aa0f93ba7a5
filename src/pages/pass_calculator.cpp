/*
 * Turns a stream of speed samples into a drag-strip pass: distance by trapezoids, then the moment
 * each mark was crossed. On each step ArmTrigger has to run before Take, since it sets the
 * threshold that Take compares with. Take integrates, then interpolates between its two latest
 * samples; a result, once found, stays until Reset.
 */
#include "pages/pass_calculator.hpp"

namespace gmecm::pages {
namespace {

constexpr float kSixtyFeet = 60;
constexpr float kSixtyMph = 60;
constexpr float kEighthMileFeet = 660;
constexpr float kQuarterMileFeet = 1320;
// The threshold that holds a throttle-triggered pass back until the throttle is opened.
constexpr float kOutOfReachMph = 100;

}  // namespace

float NextPassSpeed(const config::Settings& settings, float value67, float previous) {
  // The simulated gain shrinks as speed rises: from 0 mph the steps give 3.2, then about 5.15 mph.
  if (settings.EcmMode == 1) return previous + 16.0f / (previous + 5.0f);
  return settings.SpeedUnit != 0 ? value67 / kMphPerKmh : value67;
}

PassCalculator::PassCalculator(PassState& pass, const config::Settings& settings)
    : state(pass),
      ThrottleMethod(settings.TriggerMethod == 1),
      PassThreshold(settings.PassTrigger) {
  if (ThrottleMethod && settings.PassTrigger > 0 && settings.PassTrigger < 100)
    TriggerThrottle = settings.PassTrigger;
}

void PassCalculator::ArmTrigger(float throttle) {
  if (!ThrottleMethod) return;
  // A threshold of 0 means the trigger has been released, so closing the throttle later does not
  // raise it again.
  if (TriggerThrottle != 0 && PassThreshold != 0) PassThreshold = kOutOfReachMph;
  if (!(TriggerThrottle > throttle)) PassThreshold = 0;
}

void PassCalculator::Take(const PassSample& sample) {
  PassState& s = state;
  s.Speed = sample.speed;
  // StartTime 0 marks that no pass is running. The starting sample is only a baseline: the
  // integration below waits until the clock has moved on.
  if (s.Speed > PassThreshold && s.StartTime == 0) {
    s.StartTime = sample.now;
    s.Elapsed = 0;
    s.Distance = 0;
    SampleSpeed = s.Speed;
  }
  if (s.Speed > PassThreshold && s.StartTime + s.Elapsed < sample.now) {
    PreviousSpeed = SampleSpeed;
    PreviousElapsed = s.Elapsed;
    PreviousDistance = s.Distance;
    SampleSpeed = s.Speed;
    s.Elapsed = sample.now - s.StartTime;
    // Going from 30 to 34 mph in 0.5 s adds 0.5 * 64 * 0.7333 = 23.5 ft.
    s.Distance =
        (s.Elapsed - PreviousElapsed) * (SampleSpeed + PreviousSpeed) * kHalfFeetPerSecondPerMph +
        PreviousDistance;
    dV = SampleSpeed - PreviousSpeed;
    dT = s.Elapsed - PreviousElapsed;
    dD = s.Distance - PreviousDistance;
  }

  PassResults& r = Results;
  // With 50 ft at 2.0 s and 70 ft at 2.5 s, the mark falls at 10 * 0.5 / 20 + 2.0 = 2.25 s; dD > 0
  // keeps the divisor from being 0.
  if (r[k60FtTime] == 0 && s.Distance >= kSixtyFeet && dD > 0)
    r[k60FtTime] = (kSixtyFeet - PreviousDistance) * dT / dD + PreviousElapsed;
  if (r[k60MphTime] == 0 && SampleSpeed >= kSixtyMph && dV > 0)
    r[k60MphTime] = (kSixtyMph - PreviousSpeed) * dT / dV + PreviousElapsed;
  if (r[kEighthMileTime] == 0 && s.Distance >= kEighthMileFeet && dD > 0) {
    r[kEighthMileTime] = (kEighthMileFeet - PreviousDistance) * dT / dD + PreviousElapsed;
    r[kEighthMileSpeed] = (kEighthMileFeet - PreviousDistance) * dV / dD + PreviousSpeed;
  }
  if (r[kQuarterMileTime] == 0 && s.Distance >= kQuarterMileFeet && dD > 0) {
    r[kQuarterMileTime] = (kQuarterMileFeet - PreviousDistance) * dT / dD + PreviousElapsed;
    r[kQuarterMileSpeed] = (kQuarterMileFeet - PreviousDistance) * dV / dD + PreviousSpeed;
    r[kQuarterMileRpm] = sample.rpm;
    r[kQuarterMileTps] = sample.throttle;
  }
}

void PassCalculator::Reset() {
  Results = {};
  state.Speed = 0;
  state.StartTime = 0;
  state.Elapsed = 0;
  state.Distance = 0;
}

}  // namespace gmecm::pages
