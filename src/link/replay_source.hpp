#pragma once
// A data log read back as the cycle's source of packs (`gmecm --replay LOG.csv`): every
// page, the plotter and logging take its records as they would an ECM's packs, at the pace
// the log was recorded (its Elapsed column), or `speed` times it.
//
// A Full log's record replays exactly: its 63 raw bytes go into slots 1-63 and are
// converted as a pack from the ECM is, so a log written during the replay (with the
// settings it was recorded with) holds the same values; only the horsepower, which comes
// from the recording's pace clock rather than from the pack, is the log's own. A Brief
// log's record is its computed values 64-88 alone, which stand as they are; its bytes and
// bits are not in the log (decode::PackBytesUnknown).
//
// The log is read as a stream (logging::LogReader), one record ahead, so a log of any size
// replays in a few hundred kilobytes. Runs follow each other without the time between them.
// A record whose time has come more than kResyncSeconds late (the program was held by a
// message box, the machine was busy) starts the pace again from it: every record replays,
// in order, none twice. Reading stops at the log's first fault; the replay ends there and
// says so once (TakeProblem).
//
// The keys (offered before the cycle's own, and by the plotter): F5 pauses and resumes,
// F6 steps one record (and pauses), F7 halves the speed, F8 doubles it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "decode/ecm_profile.hpp"
#include "decode/value_table.hpp"
#include "link/pack_source.hpp"
#include "logging/log_reader.hpp"
#include "os/clock.hpp"
#include "os/stream_file.hpp"

namespace gmecm::link {

inline constexpr double kSlowestReplay = 1.0 / 16;
inline constexpr double kFastestReplay = 64;

class ReplaySource final : public PackSource {
 public:
  // Opens `path` and reads its header and first record; on failure `error` says why in
  // words naming the file, and the source holds nothing.
  static std::unique_ptr<ReplaySource> Open(const std::filesystem::path& path, double speed,
                                            const os::Clock& clock, std::string& error);

  bool PackDue(CycleContext& ctx) override;
  int MillisecondsToNextPack(const CycleContext& ctx) const override;
  FetchedPack FetchPack(CycleContext& ctx) override;
  bool TakeKey(CycleContext& ctx, const std::string& key) override;
  bool HasEcm(std::string& why_not) const override;
  bool Ended() const override { return !has_next_; }
  std::string Notice(const CycleContext& ctx) const override;

  // The log's ECM type and size, which the settings take while it replays.
  const decode::EcmProfile& Profile() const { return *profile_; }
  bool Full() const { return full_; }
  const std::filesystem::path& path() const { return path_; }

  double Speed() const { return speed_; }
  bool Paused() const { return paused_; }
  int RecordsReplayed() const { return replayed_; }
  // Seconds of the log replayed so far (its timeline, runs joined).
  double Position() const { return position_; }
  // The fault the log stopped at, once, when the replay has come to it; empty otherwise.
  std::string TakeProblem() override;

  // The keys.
  static std::string PauseKey();
  static std::string StepKey();
  static std::string SlowerKey();
  static std::string FasterKey();

 private:
  ReplaySource(const std::filesystem::path& path, double speed, const os::Clock& clock);
  // Reads the next record into next_; false at the end or a fault.
  bool ReadNext();
  // The replay's place on the log's timeline now.
  double PositionNow() const;
  void Advance();

  std::filesystem::path path_;
  const os::Clock& clock_;
  os::InputFile file_;
  std::unique_ptr<logging::FileSource> bytes_;
  std::unique_ptr<logging::LogReader> reader_;
  const decode::EcmProfile* profile_ = nullptr;
  bool full_ = false;
  int columns_ = 0;

  struct Record {
    double time = 0;  // on the timeline: seconds since the log's first record, runs joined
    std::array<float, decode::kRawByteCount> raw{};
    std::array<float, decode::kComputedValueCount> values{};
  };
  Record next_;
  bool has_next_ = false;
  int last_run_ = 0;
  double run_offset_ = 0;       // the timeline at the start of the current run
  double run_first_ = 0;        // the elapsed time of the current run's first record
  double last_time_ = 0;        // the timeline of the record read last
  std::string problem_;         // the fault reading stopped at
  bool problem_taken_ = false;  // said once

  double speed_ = 1;
  bool paused_ = false;
  bool step_ = false;  // one record asked for while paused
  bool started_ = false;
  double position_ = 0;
  std::int64_t position_micros_ = 0;  // the monotonic clock when position_ was taken
  int replayed_ = 0;
};

}  // namespace gmecm::link
