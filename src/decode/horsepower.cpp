#include "decode/horsepower.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gmecm::decode {

int SpeedHistoryLength(float update_time) {
  const float samples = 2.0f / update_time;  // +inf for an interval of 0
  if (!(samples >= 1)) return 0;             // also a NaN interval
  if (samples > kSpeedHistorySize) return kSpeedHistorySize;
  return static_cast<int>(std::floor(samples));
}

float UpdateHorsepower(SpeedSamples& history, float speed, float pace_clock,
                       const config::Settings& settings, const HorsepowerConstants& constants) {
  const int n = SpeedHistoryLength(settings.UpdateTime);
  if (n < 1) return 0;
  const auto last = static_cast<std::size_t>(n - 1);
  // Samples from before a gap of more than two cycles (the menu, the link test, a lost
  // link) or from before midnight belong to another run: the pacing clock moves in whole
  // cycles, so two and a half is the limit. (Only good packs come here at all.)
  if (const float newest = history[last].Time; newest != 0) {
    const float gap = pace_clock - newest;
    if (!(gap >= 0 && gap <= 2.5f * settings.UpdateTime)) history = {};
  }
  for (std::size_t i = 0; i < last; ++i) history[i] = history[i + 1];
  history[last].Time = pace_clock;
  history[last].Speed = settings.SpeedUnit != 0 ? speed / kKmhPerMph : speed;

  const float s1 = history[0].Speed;
  const float t1 = history[0].Time;
  const float s2 = history[last].Speed;
  const float t2 = history[last].Time;
  const float top = constants.TopSpeed;
  if (t2 == t1 || t1 == 0 || s1 >= top || s2 >= top) return 0;

  const float weight = settings.VehicleWeight;
  const float mean = (s1 + s2) * 0.5f;
  float hp = 0.000122f * weight * 0.5f * (s2 + s1) * (s2 - s1);
  hp = hp / ((t2 - t1) * constants.DrivelineEfficiency);
  hp = hp / (1 - mean * mean / (top * top));
  // A mean speed of exactly -top (only with a negative VssFactor) divides by zero: the clamp
  // takes the infinity to the limit. NaN comes only from non-finite settings.
  if (std::isnan(hp)) return 0;
  return std::clamp(hp, -999.0f, 999.0f);
}

}  // namespace gmecm::decode
