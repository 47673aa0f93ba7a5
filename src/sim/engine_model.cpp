/*
 * Advances a simulated fuel control loop in fixed steps of 10 ms, so its pace does not depend on
 * how often Step is called. Step turns engine speed and throttle into manifold pressure, airflow
 * and a cell, then moves the integrator and the learned counts toward the mixture that cell needs.
 * The learned counts are kept per bank and cell in block_learn_, and the returned reference is to
 * a member that the next Step overwrites.
 */
#include "sim/engine_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gmecm::sim {
namespace {

constexpr double kStep = 0.01;          // seconds of one step of the loop
constexpr double kIntegratorRate = 25;  // counts per second toward the mixture
constexpr double kLearnPeriod = 0.2;    // seconds between block learn steps
constexpr double kMostCatchUp = 30;     // seconds stepped at most in one call
constexpr int kBlmLow = 90, kBlmHigh = 170;
constexpr double kRichMv = 800, kLeanMv = 150;

}  // namespace

EngineModel::EngineModel(std::map<int, double> fuel_error, std::map<int, double> fuel_error_right,
                         std::map<int, double> knock)
    : fuel_error_{std::move(fuel_error), std::move(fuel_error_right)}, knock_(std::move(knock)) {
  // 128 means no correction; counts left at zero would make the applied fuel zero in Step.
  for (auto& bank : block_learn_) bank.fill(128);
}

int EngineModel::CellOf(double rpm, double map_kpa) {
  const int speed = rpm < 1200 ? 0 : rpm < 2000 ? 1 : rpm < 3000 ? 2 : 3;
  // A value on a limit belongs to the band above it: 2500 rpm at 60 kPa is speed band 2 and load
  // band 2, cell 10.
  const int load = map_kpa < 40 ? 0 : map_kpa < 60 ? 1 : map_kpa < 80 ? 2 : 3;
  return speed * 4 + load;
}

double EngineModel::MapOf(double rpm, double throttle) {
  // Open throttle fills the manifold; a closed one at speed pulls it down.
  const double map = throttle > 0 ? 28 + throttle * 0.75 : 28 - std::max(0.0, rpm - 750) / 400;
  return std::clamp(map, 15.0, 100.0);
}

double EngineModel::AirflowOf(double rpm, double map_kpa) {
  // A 5.7 l engine at 85 % volumetric efficiency: half its displacement a revolution.
  const double litres_per_second = rpm / 60 / 2 * 5.7 * 0.85;
  return litres_per_second * 1.2 * map_kpa / 101.3;  // air at 1.2 g/l at sea level
}

const EngineState& EngineModel::Step(double seconds, const EngineInputs& in) {
  // The first call sets the clock and runs no step, however late in the drive it comes.
  if (last_ < 0) last_ = seconds;
  double from = std::max(last_, seconds - kMostCatchUp);
  EngineState& s = state_;
  s.map_kpa = MapOf(in.rpm, in.throttle);
  s.airflow_gs = AirflowOf(in.rpm, s.map_kpa);
  s.cell = CellOf(in.rpm, s.map_kpa);
  s.closed_loop = in.coolant_c >= 60 && in.throttle < 70;
  s.learning = s.closed_loop && in.coolant_c >= 75;
  std::array<double, 2> need{};
  for (std::size_t bank = 0; bank < 2; ++bank) {
    const auto error = fuel_error_[bank].find(s.cell);
    need[bank] = 1 + (error == fuel_error_[bank].end() ? 0 : error->second) / 100;
  }
  const auto knock = knock_.find(s.cell);
  const double knock_rate = knock == knock_.end() ? 0 : knock->second;
  // The part of a step left over stays in last_ for the next call. A time before last_ runs no
  // step, though the pressure, airflow and cell above still follow the inputs.
  for (; from + kStep <= seconds; from += kStep) {
    for (std::size_t bank = 0; bank < 2; ++bank) {
      int& blm = block_learn_[bank][static_cast<std::size_t>(s.cell)];
      double& integrator = s.integrator[bank];
      // With an error of +5 the need is 1.05: from 128 the integrator climbs 0.25 a step to about
      // 134.4, then the block learn rises to 134 and lets the integrator fall back to about 128.4.
      const double applied = blm / 128.0 * integrator / 128.0;
      const bool rich = applied > need[bank];
      if (bank == 0) s.rich = rich;
      if (!s.closed_loop) {
        // Open loop pins the integrator, but the learned counts stay and go on scaling the fuel.
        integrator = 128;
        continue;
      }
      integrator = std::clamp(integrator + (rich ? -1 : 1) * kIntegratorRate * kStep, 0.0, 255.0);
    }
    if (s.learning) {
      learn_clock_ += kStep;
      if (learn_clock_ >= kLearnPeriod) {
        learn_clock_ -= kLearnPeriod;
        for (std::size_t bank = 0; bank < 2; ++bank) {
          int& blm = block_learn_[bank][static_cast<std::size_t>(s.cell)];
          if (s.integrator[bank] > 129) blm = std::min(blm + 1, kBlmHigh);
          if (s.integrator[bank] < 127) blm = std::max(blm - 1, kBlmLow);
        }
      }
    }
    // The fraction of a count is carried over: 5 counts per second add 0.05 a step, one count in
    // 20 steps.
    knock_clock_ += knock_rate * kStep;
    while (knock_clock_ >= 1) {
      knock_clock_ -= 1;
      s.knock_counter = (s.knock_counter + 1) % 256;
    }
  }
  last_ = std::max(last_, from);
  for (std::size_t bank = 0; bank < 2; ++bank)
    s.block_learn[bank] = block_learn_[bank][static_cast<std::size_t>(s.cell)];
  s.o2_mv = s.rich ? kRichMv : kLeanMv;
  return s;
}

}  // namespace gmecm::sim
