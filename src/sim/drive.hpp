#pragma once
// A simulated drive as an ECM's data packs: the raw bytes an ECM 165, ECM 730 or '93 LT1
// would send on a one-minute loop (idle, full throttle through the gears, a cruise at
// 60 mph, slowing down to idle again) while the coolant warms up over the first two minutes,
// with the engine model's closed loop (engine_model.hpp) on top. The byte layouts are the
// drive's own, written from GM's data stream documents; no decoding table of the program is
// used, so the virtual ECM (tools/ecm-emulator) and the program's offline mode share the
// drive and the program's conversion can be checked against it. No I/O and no clock here:
// the caller passes the time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "sim/engine_model.hpp"

namespace gmecm::sim {

enum class EcmKind { k165, k730, kLt1 };

inline constexpr std::size_t kPackSize = 63;
using Pack = std::array<std::uint8_t, kPackSize>;

// A warm engine at idle (the virtual ECM's --help lists its values).
Pack IdlePack(EcmKind ecm);

// Where the drive is `seconds` after the start.
struct DriveMoment {
  double rpm, throttle, mph, coolant_f;
};
DriveMoment DriveAt(double seconds);

// The simulated drive `seconds` after the start, on top of the idle values, without the
// closed loop (the engine model's state, which ApplyEngine adds).
Pack DrivePack(EcmKind ecm, double seconds);

// The engine model's cell, trims, O2, closed-loop and learn bits and knock into `pack`.
void ApplyEngine(EcmKind ecm, const EngineState& state, bool knocking, Pack& pack);

// The drive with its closed loop: one engine model stepped along the drive's clock.
class Drive {
 public:
  // The engine model's fuel errors and knock per cell (EngineModel); none: an engine that
  // needs no correction and does not knock.
  Drive(std::map<int, double> fuel_error = {}, std::map<int, double> fuel_error_right = {},
        std::map<int, double> knock = {});
  // The pack `seconds` after the start of the drive.
  Pack Next(EcmKind ecm, double seconds);

 private:
  EngineModel engine_;
  std::map<int, double> knock_;
};

}  // namespace gmecm::sim
