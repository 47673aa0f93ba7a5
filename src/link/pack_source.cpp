#include "link/pack_source.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decode/ecm_profile.hpp"
#include "link/acquisition_cycle.hpp"
#include "os/clock.hpp"
#include "util/one_based.hpp"

namespace gmecm::link {
namespace {

constexpr double kSecondsPerDay = 86400;

// The reading SecondsSinceMidnight gives during clock tick `tick`.
float TickReading(double tick) {
  return static_cast<float>(tick / os::kTicksPerSecond);
}

// Whether a call at clock reading `now` gets past the pacing gate (or restarts the
// schedule), in the cycle's own single-precision arithmetic.
bool CycleDueAt(float pace_clock, float update_time, float now) {
  const float distance = std::fabs(pace_clock - now);
  if (distance > kResyncSeconds && distance > update_time) return true;
  return !(now - pace_clock < update_time);
}

// The drive's ECM type for EcmType (1 ECM 165, 2 ECM 730, 3 '93 LT1).
sim::EcmKind DriveEcmOf(float ecm_type) {
  if (ecm_type == 1) return sim::EcmKind::k165;
  if (ecm_type == 3) return sim::EcmKind::kLt1;
  return sim::EcmKind::k730;
}

// The drive's next pack into raw bytes 1-63. The drive advances by the clock readings of
// the packs: a pack after midnight goes on from the one before it.
void SimulateDataPack(CycleState& s, float ecm_type, float now, decode::ValueSlots& values) {
  if (s.OfflineDriveReading >= 0) {
    double elapsed = static_cast<double>(now) - static_cast<double>(s.OfflineDriveReading);
    if (elapsed < 0) elapsed += kSecondsPerDay;
    s.OfflineDriveSeconds += std::max(0.0, elapsed);
  }
  s.OfflineDriveReading = now;
  const sim::Pack pack = s.OfflineDrive.Next(DriveEcmOf(ecm_type), s.OfflineDriveSeconds);
  for (int slot = 1; slot <= decode::kRawByteCount; ++slot)
    util::At(values, slot) = static_cast<float>(pack[static_cast<std::size_t>(slot - 1)]);
}

// The offline malfunction codes: about once in 40 packs (ten seconds at four packs a
// second) one more code of the ECM type is set, up to three at a time; about once in 300
// one that is set goes away again, as an intermittent fault would. They stand in data pack bytes
// 3-7, instead of the drive's.
constexpr std::size_t kCodeSetChance = 40;
constexpr std::size_t kCodeGoneChance = 300;
constexpr int kMostSimulatedCodes = 3;
constexpr int kFirstMalfunctionByte = 3;

void SimulateCodes(CycleState& s, const decode::EcmProfile& ecm, decode::ValueSlots& values) {
  struct Bit {
    std::size_t byte;
    int mask;
  };
  std::vector<Bit> used, set;
  for (const decode::MalfunctionByte& byte : ecm.MalfunctionCodes) {
    const auto index = static_cast<std::size_t>(byte.Byte - kFirstMalfunctionByte);
    if (index >= s.OfflineCodeBytes.size()) continue;
    for (int bit = 0; bit < 8; ++bit) {
      const Bit b{index, 1 << bit};
      if (!byte.Bits[static_cast<std::size_t>(bit)].Used()) continue;
      used.push_back(b);
      if ((s.OfflineCodeBytes[index] & b.mask) != 0) set.push_back(b);
    }
  }
  const auto draw = static_cast<std::size_t>(s.OfflineCodeRandom());
  const auto pick = static_cast<std::size_t>(s.OfflineCodeRandom());
  if (draw % kCodeSetChance == 0 && static_cast<int>(set.size()) < kMostSimulatedCodes &&
      !used.empty()) {
    const Bit& b = used[pick % used.size()];
    s.OfflineCodeBytes[b.byte] |= b.mask;
  } else if (draw % kCodeGoneChance == 1 && !set.empty()) {
    const Bit& b = set[pick % set.size()];
    s.OfflineCodeBytes[b.byte] &= ~b.mask;
  }
  for (std::size_t i = 0; i < s.OfflineCodeBytes.size(); ++i)
    util::At(values, kFirstMalfunctionByte + static_cast<int>(i)) =
        static_cast<float>(s.OfflineCodeBytes[i]);
}

}  // namespace

bool PackSource::TakeKey(CycleContext& /*ctx*/, const std::string& /*key*/) {
  return false;
}

bool PackSource::HasEcm(std::string& /*why_not*/) const {
  return true;
}

std::string PackSource::Notice(const CycleContext& /*ctx*/) const {
  return {};
}

bool PacedSource::PackDue(CycleContext& ctx) {
  PageShared& page = ctx.page;
  const float update_time = ctx.settings.UpdateTime;
  page.CycleTime = os::SecondsSinceMidnight(ctx.kit.clock);
  const float distance = std::fabs(page.PaceClock - page.CycleTime);
  if (distance > kResyncSeconds && distance > update_time) page.PaceClock = page.CycleTime;
  if (page.CycleTime - page.PaceClock < update_time) return false;
  page.PaceClock = page.PaceClock + update_time;
  return true;
}

int PacedSource::MillisecondsToNextPack(const CycleContext& ctx) const {
  const float pace_clock = ctx.page.PaceClock;
  const float update_time = ctx.settings.UpdateTime;
  const double exact = os::ExactSecondsSinceMidnight(ctx.kit.clock);
  const double tick = std::floor(exact * os::kTicksPerSecond);
  if (CycleDueAt(pace_clock, update_time, TickReading(tick))) return 0;
  // The clock reading moves in ticks, so the gate opens at the start of a tick: the first
  // one at which the cycle's own arithmetic lets it through. Not due now, the gate stays
  // shut while the reading climbs towards the schedule and, once open, stays open, so the
  // first open tick is found by halving. The search looks no further than a day ahead.
  const double span =
      std::min(static_cast<double>(std::max(update_time, kResyncSeconds)) + 1, kSecondsPerDay);
  double shut = tick;
  double open = tick + std::ceil(span * os::kTicksPerSecond) + 1;
  if (!CycleDueAt(pace_clock, update_time, TickReading(open))) return kMaxTurnWaitMs;
  while (open - shut > 1) {
    const double middle = std::floor((shut + open) / 2);
    (CycleDueAt(pace_clock, update_time, TickReading(middle)) ? open : shut) = middle;
  }
  const double wait_ms = (open / os::kTicksPerSecond - exact) * 1000.0;
  // One millisecond more, so that the wake-up lands inside the tick, not at its edge.
  return std::max(1, static_cast<int>(std::ceil(wait_ms)) + 1);
}

FetchedPack ExchangeSource::FetchPack(CycleContext& ctx) {
  RunExchange(ctx.exchange);
  return {ctx.exchange.link.LinkStatus};
}

FetchedPack OfflineSource::FetchPack(CycleContext& ctx) {
  // Nothing is sent: the link stands as after a good exchange.
  ctx.exchange.link.LinkStatus = kLinkGood;
  ctx.exchange.link.ReplyBytes = 0;
  decode::ValueSlots& values = ctx.decode.ValueTable;
  SimulateDataPack(ctx.state, ctx.settings.EcmType, ctx.page.CycleTime, values);
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType))
    SimulateCodes(ctx.state, *ecm, values);
  return {};
}

PackSource& SourceOf(CycleContext& ctx) {
  if (ctx.source != nullptr) return *ctx.source;
  if (ctx.settings.EcmMode == 1) return ctx.offline_source;
  return ctx.exchange_source;
}

const PackSource& SourceOf(const CycleContext& ctx) {
  return SourceOf(const_cast<CycleContext&>(ctx));  // the same choice, handed back const
}

}  // namespace gmecm::link
