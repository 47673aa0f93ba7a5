#pragma once
// The simulated engine's closed loop, in its own terms (no decoding table): an engine whose
// fuel is off by a known percentage in each block learn cell, the O2 sensor that reads
// rich or lean around the mixture, the integrator (INT) that moves toward the correction
// within a second and the block learn (BLM) that learns it over seconds while learning is
// allowed, manifold pressure and airflow that follow throttle and engine speed, and a knock
// counter that rises where a table says. Stepped by the drive's clock; no I/O.
//
// Cells: four engine speed bands (below 1200, 2000, 3000 RPM and above) by four load bands
// (MAP below 40, 60, 80 kPa and above), cell = 4 x speed band + load band, 0..15.
// Closed loop: coolant at least 60 C and throttle below 70 %; learning: closed loop with
// coolant at least 75 C.

#include <array>
#include <map>

namespace gmecm::sim {

struct EngineInputs {
  double rpm = 750;
  double throttle = 0;  // percent
  double coolant_c = 90;
};

struct EngineState {
  double map_kpa = 30;
  double airflow_gs = 4;  // grams of air per second
  int cell = 0;
  bool closed_loop = false;
  bool learning = false;
  bool rich = false;  // the O2 sensor's reading
  double o2_mv = 450;
  std::array<double, 2> integrator{128, 128};  // per bank
  std::array<int, 2> block_learn{128, 128};    // of the current cell, per bank
  int knock_counter = 0;                       // rolls over at 256
};

class EngineModel {
 public:
  // `fuel_error`: percent too little fuel per cell (+5: the engine runs 5 % lean, and the
  // ECM learns to add 5 %); `knock`: knock counts per second per cell.
  // The LT1's right bank takes `fuel_error_right`.
  EngineModel(std::map<int, double> fuel_error, std::map<int, double> fuel_error_right,
              std::map<int, double> knock);

  // The engine `seconds` into the drive (a time before the last step starts nothing new).
  const EngineState& Step(double seconds, const EngineInputs& inputs);
  const EngineState& State() const { return state_; }

  static int CellOf(double rpm, double map_kpa);
  static double MapOf(double rpm, double throttle);
  static double AirflowOf(double rpm, double map_kpa);

  // The counts a cell's BLM settles at: 128 x (1 + error / 100).
  static double SettledCounts(double error_percent) { return 128 * (1 + error_percent / 100); }

 private:
  std::array<std::map<int, double>, 2> fuel_error_;
  std::map<int, double> knock_;
  std::array<std::array<int, 16>, 2> block_learn_{};  // [bank][cell]
  EngineState state_;
  double last_ = -1;
  double learn_clock_ = 0, knock_clock_ = 0;
};

}  // namespace gmecm::sim
