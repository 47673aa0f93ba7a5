#pragma once
// The doctor: what stands between the program and the ECM's data, checked in order, one
// line each with what to do (`gmecm doctor`, and the link-test screen's 2 key):
//   device   the COM port's device exists and opens (no device, no permission: the
//            dialout group, in use, not a serial port)
//   rate     the driver gave 8192 baud, read back
//   latency  the adapter hands bytes over at once (low-latency flag or a 1 ms timer)
//   echo     the request comes back: the adapter is wired to the data pin (E or M)
//   answer   the ECM answers: as the chosen type, else in the other dialect (the type
//            found, which the rest of the checks use), else why not: a 160-baud stream
//            (the 10k resistor), or nothing (ignition, ECM type)
//   chatter  other modules' frames seen on the line, and quieted by mode 8
//   packs    good data packs a second over a while, against what the wire can carry
// A check that fails ends the list: those after it cannot be made. Data flows when the
// last check found good packs.

#include <functional>
#include <string>

#include "link/ecm_finder.hpp"
#include "link/exchange.hpp"

namespace gmecm::link {

enum class DoctorVerdict { kOk, kNote, kFail };

struct DoctorLine {
  DoctorVerdict verdict = DoctorVerdict::kOk;
  std::string check;  // "device", "rate", ...
  std::string words;  // what was found, and what to do
};

// "ok      device: ...", "note    latency: ...", "FAIL    answer: ...".
std::string DoctorLineText(const DoctorLine& line);

struct DoctorResult {
  bool data_flows = false;
  EcmFinding found;  // the type that answered when it is not the chosen one
  double packs_per_second = 0;
  double wire_share = 0;  // of the packs a second the wire carries
};

// Runs the checks on `c`'s port and settings, handing each line to `say` as it is made;
// the pack count takes `pack_seconds`. The port is left open, the other modules let talk
// again (ReleaseBus).
DoctorResult RunDoctor(LinkContext& c, double pack_seconds,
                       const std::function<void(const DoctorLine&)>& say);

// Good packs a second the wire carries for `ecm` at `baud`: 10 bits a byte, the request
// (which is its own echo on the one wire) and the reply back to back.
double WirePacksPerSecond(const decode::EcmProfile& ecm, int baud);

}  // namespace gmecm::link
