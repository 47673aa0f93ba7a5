#pragma once
// Where the acquisition cycle's data packs come from. A turn of the cycle asks its source
// whether a pack is due (the pacing gate), and when one is, has it fetch the pack into the
// value table; the cycle then converts it, acts on the keys, logs and plots it the same way
// whatever the source was:
//
//   ExchangeSource   the ECM over the serial port (link::RunExchange), paced by UpdateTime
//   OfflineSource    the offline simulation (EcmMode 1), paced by UpdateTime
//   ReplaySource     a data log read back (link/replay_source), at the pace it was recorded
//
// The cycle's context holds the first two; a program that replays a log hands the cycle a
// source of its own (CycleContext::source), which then stands for the ECM on every screen.

#include <limits>
#include <string>

#include "link/exchange.hpp"

namespace gmecm::link {

struct CycleContext;

// What a fetch brought.
struct FetchedPack {
  // kLinkGood, or how the exchange failed (then nothing else counts).
  float LinkStatus = kLinkGood;
  // Slots 1-63 hold the pack's raw bytes, to be converted. False: only the computed values
  // 64-88 are known (a Brief log replayed), and they stand in the value table as they are.
  bool RawBytes = true;
  // The horsepower (value 85) the pack comes with, where the source knows it better than
  // a conversion can: a replayed log's, which came from the recording's pace clock. NaN
  // when the conversion's figure stands.
  float Horsepower = kNoHorsepower;

  static constexpr float kNoHorsepower = std::numeric_limits<float>::quiet_NaN();
};

class PackSource {
 public:
  virtual ~PackSource() = default;
  // The pacing gate of a turn: sets the turn's CycleTime (the clock reading a record logged
  // in the turn takes) and says whether a pack is due now.
  virtual bool PackDue(CycleContext& ctx) = 0;
  // Milliseconds until PackDue next says yes: 0 when a pack is due now.
  virtual int MillisecondsToNextPack(const CycleContext& ctx) const = 0;
  // One pack into the value table.
  virtual FetchedPack FetchPack(CycleContext& ctx) = 0;
  // The source's own keys (a replay's pause, step and speed), offered before the cycle's:
  // true when the source took `key`.
  virtual bool TakeKey(CycleContext& ctx, const std::string& key);
  // Whether an ECM is on the other end, for the screens that talk to it (the memory dump,
  // clearing the codes); false: the words that say why it cannot be done.
  virtual bool HasEcm(std::string& why_not) const;
  // Whether no pack will come any more (the end of a replayed log): a log is then stopped
  // by L at once, as while the link is lost.
  virtual bool Ended() const { return false; }
  // What went wrong with the source since it was last asked (a replayed log that stops at
  // a fault), in words for a fault box; empty when nothing did.
  virtual std::string TakeProblem() { return {}; }
  // Row 2 from column 10 (the offline notice's place) while nothing else stands there;
  // empty: the cycle's own notice.
  virtual std::string Notice(const CycleContext& ctx) const;
};

// The pacing gate of the ECM and of the offline simulation, one paced cycle per UpdateTime:
// a long time away from the loop (a message box, the dump) starts the schedule again from
// now instead of catching up; otherwise the schedule advances by whole steps, so that a late
// cycle is followed by catch-up cycles back to back.
class PacedSource : public PackSource {
 public:
  bool PackDue(CycleContext& ctx) override;
  int MillisecondsToNextPack(const CycleContext& ctx) const override;
};

// The ECM: one exchange (link/exchange).
class ExchangeSource final : public PacedSource {
 public:
  FetchedPack FetchPack(CycleContext& ctx) override;
};

// Offline: the raw bytes of a simulated drive for the ECM type (sim/drive: idle, full
// throttle, cruise, slowing down, on a one-minute loop, with the engine model's closed loop),
// converted like any pack; now and then a malfunction code of the ECM type is set in bytes
// 3-7 (CycleState's generator).
class OfflineSource final : public PacedSource {
 public:
  FetchedPack FetchPack(CycleContext& ctx) override;
};

// The source of the cycle's turns: the program's own (a replay) when it has one, else the
// ECM or the offline simulation as EcmMode says.
PackSource& SourceOf(CycleContext& ctx);
const PackSource& SourceOf(const CycleContext& ctx);

}  // namespace gmecm::link
