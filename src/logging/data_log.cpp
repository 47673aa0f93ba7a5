#include "logging/data_log.hpp"

#include <algorithm>

#include "logging/log_header.hpp"
#include "logging/log_name.hpp"
#include "platform/files.hpp"
#include "uikit/number_text.hpp"
#include "uikit/text.hpp"

namespace gmecm::logging {
namespace {

// Joins problem texts into the lines of one message.
void Add(std::string& message, const std::string& problem) {
  if (problem.empty()) return;
  if (!message.empty()) message += '\r';
  message += problem;
}

bool NewFileEachLog(const config::Settings& settings) {
  return settings.DatalogMode == 0;
}

std::filesystem::path DataLogPath(const LogContext& ctx) {
  return ctx.data_log_path.empty() ? ctx.dir / ctx.settings.LogFileName : ctx.data_log_path;
}

// A write to the data log failed: logging stops, the file is closed with what reached it.
std::string StopAfterFailure(DataLog& log, const platform::FileResult& failure) {
  const std::string name = log.File.path().filename().string();
  log.LogState = std::string(kLogOff);
  log.BufferedCount = 0;
  log.HeaderWritten = 0;
  log.OldestBufferedMicros = -1;
  log.OldestUnsyncedMicros = -1;
  log.File.Close();
  return "Logging stopped. " + failure.message + ".\rThe records written before are kept in " +
         name + ".";
}

std::string SyncIfDue(DataLog& log, LogContext& ctx, bool now) {
  if (!log.File.IsOpen() || !log.File.Unsynced()) return {};
  const std::int64_t micros = ctx.clock.MonotonicMicros();
  if (!now && micros - log.LastSyncMicros < kSyncIntervalMicros) return {};
  log.LastSyncMicros = micros;
  const platform::FileResult r = log.File.Sync();
  if (!r.ok) return StopAfterFailure(log, r);
  log.OldestUnsyncedMicros = -1;
  return {};
}

// Whether a record taken at `taken` (-1: none) must go on towards the disk now: waiting for
// the next record, one UpdateTime away, would keep it off the disk for too long (an
// UpdateTime that is not a number, too).
bool DueOnDisk(std::int64_t taken, const LogContext& ctx, std::int64_t now) {
  if (taken < 0) return false;
  const double waited = static_cast<double>(now - taken);
  const double next = static_cast<double>(ctx.settings.UpdateTime) * 1e6;
  return !(waited + next + static_cast<double>(kSyncMarginMicros) <
           static_cast<double>(kSyncIntervalMicros));
}

// Writes the records of slots 1..BufferedCount and empties the buffer.
std::string WriteOut(DataLog& log, LogContext& ctx) {
  const int count = std::clamp(static_cast<int>(log.BufferedCount), 0, log.DiskBuffer.Size);
  log.BufferedCount = 0;
  const std::int64_t taken = log.OldestBufferedMicros;
  log.OldestBufferedMicros = -1;
  if (count == 0 || !log.File.IsOpen()) return {};
  log.Text.clear();
  for (int slot = 1; slot <= count; ++slot)
    AppendRecordText(log.Text, log.DiskBuffer, slot, log.Layout, log.BitWork);
  if (const platform::FileResult r = log.File.Write(log.Text); !r.ok)
    return StopAfterFailure(log, r);
  if (log.OldestUnsyncedMicros < 0) log.OldestUnsyncedMicros = taken;
  return SyncIfDue(log, ctx, false);
}

// Creates the data log and writes its header; on failure logging is off.
std::string CreateDataLog(DataLog& log, LogContext& ctx, const decode::EcmProfile* ecm) {
  const config::Settings& s = ctx.settings;
  auto refuse = [&](const std::string& why) {
    log.LogState = std::string(kLogOff);
    return why + "\rLogging is off.";
  };
  if (ctx.data_log_path.empty() && s.LogFileName.empty())
    return refuse("There is no data log name yet: save the settings once to get one.");
  const std::filesystem::path path = DataLogPath(ctx);
  if (const std::string what = ctx.data_log_path.empty() ? platform::NotARegularFile(path) : "";
      !what.empty())
    return refuse(path.filename().string() + " is " + what +
                  ", not a regular file: it is left as it is.");
  // The naming step only hands out names whose file holds no log; a name it could not
  // replace (a full day) must not cost an existing log.
  if (ctx.data_log_path.empty() && !LogSlotIsFree(path, UnusedThreshold(s.LogSize)))
    return refuse(path.filename().string() + " already holds a log, which is kept.");

  CloseDataLog(log);
  const bool full = s.LogSize == 1;
  const int status_byte_count = ecm != nullptr ? ecm->StatusByteCount : 0;
  std::string problems;
  std::vector<std::string> layout_problems;
  log.Layout = MakeRecordLayout(ctx.forms, status_byte_count, full, layout_problems);
  for (const std::string& p : layout_problems) Add(problems, p);
  log.BufferedCount = 0;

  platform::FileResult r =
      log.File.Create(path, ctx.data_log_path.empty() ? platform::CreateMode::kNew
                                                      : platform::CreateMode::kAsNamed);
  if (r.ok) {
    std::string header =
        HeaderLine1(platform::DateText(ctx.clock), platform::TimeText(ctx.clock), ecm, full);
    header += HeaderLine2(ctx.forms, status_byte_count, full);
    r = log.File.Write(header);
  }
  if (r.ok) r = log.File.Sync();
  if (!r.ok) {
    log.File.Close();
    Add(problems, refuse(r.message + "."));
    return problems;
  }
  log.LastSyncMicros = ctx.clock.MonotonicMicros();
  log.OldestBufferedMicros = -1;
  log.OldestUnsyncedMicros = -1;
  return problems;
}

}  // namespace

void RestartLogClock(DataLog& log, LogContext& ctx) {
  const float now = platform::SecondsSinceMidnight(ctx.clock);
  log.LogOrigin = now;
  ctx.CycleTime = now;
  ctx.PaceClock = now;
}

std::string LoadFormsOfEcmType(LogContext& ctx) {
  std::string problems;
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType);
  if (ecm == nullptr && !decode::NoEcmTypeStored(ctx.settings.EcmType)) {
    Add(problems, decode::NoProfileText(ctx.settings.EcmType) + "; no form file is read.");
  } else if (ecm != nullptr) {
    const std::vector<std::filesystem::path> dirs =
        ctx.form_dirs.empty() ? FormSearchDirs(ctx.dir) : ctx.form_dirs;
    const FormFileReport report = LoadFormFile(ecm, dirs, ctx.forms);
    for (const std::string& p : report.problems) Add(problems, p);
    if (!report.ok() && report.problems.empty())
      Add(problems, "The form file " + std::string(ecm->FormFileName) + " could not be read.");
    // Labels that were not read again already carry their unit.
    if (report.complete)
      AppendUnitSuffixes(ctx.forms, *ecm, ctx.settings.TempUnit == 0 ? 0 : 1,
                         ctx.settings.SpeedUnit == 0 ? 0 : 1);
  }
  return problems;
}

std::string OpenDataLog(DataLog& log, LogContext& ctx) {
  if (!IsLogging(log)) return {};
  return CreateDataLog(log, ctx, decode::FindEcmProfile(ctx.settings.EcmType));
}

std::string LogRecord(DataLog& log, LogContext& ctx) {
  if (log.LogState == kLogOff) return {};
  if (log.DiskBuffer.Size == 0) {
    const std::string r = AllocateDiskBuffer(log, ctx);
    if (!r.empty()) return r;
  }
  const std::int64_t now = ctx.clock.MonotonicMicros();
  if (log.OldestBufferedMicros < 0) log.OldestBufferedMicros = now;
  log.BufferedCount += 1;
  const int slot = std::clamp(static_cast<int>(log.BufferedCount), 0, log.DiskBuffer.Size);
  StoreRecord(log.DiskBuffer, slot, ctx.CycleTime - log.LogOrigin, ctx.ValueTable, log.Layout.Full);
  if (log.BufferedCount >= static_cast<float>(log.DiskBuffer.Size) || log.ForceFlush == 1 ||
      DueOnDisk(log.OldestBufferedMicros, ctx, now)) {
    if (std::string problems = WriteOut(log, ctx); !problems.empty()) return problems;
  }
  return SyncIfDue(log, ctx, DueOnDisk(log.OldestUnsyncedMicros, ctx, now));
}

std::string StartLogging(DataLog& log, LogContext& ctx,
                         const LoadFormsAndOpenLogStep& load_forms_and_open_log) {
  if (IsLogging(log)) return {};
  log.LogState = std::string(kLogOn);
  std::string problems;
  if (NewFileEachLog(ctx.settings)) {
    Add(problems, CloseDataLog(log));
    Add(problems, load_forms_and_open_log());
  } else if (log.HeaderWritten != 1 || !log.File.IsOpen()) {
    log.HeaderWritten = 1;
    Add(problems, CloseDataLog(log));
    Add(problems, load_forms_and_open_log());
  }
  if (!log.File.IsOpen()) {
    log.LogState = std::string(kLogOff);
    log.HeaderWritten = 0;
    if (problems.empty()) problems = "The data log is not open.\rLogging is off.";
  }
  return problems;
}

std::string StopLogging(DataLog& log, LogContext& ctx,
                        const LoadFormsAndOpenLogStep& load_forms_and_open_log, StopKey key) {
  if (!IsLogging(log)) return {};
  std::string problems;
  if (key == StopKey::kBeforeNewPack) log.BufferedCount -= 1;
  log.ForceFlush = 1;
  Add(problems, LogRecord(log, ctx));
  log.ForceFlush = 0;
  log.LogState = std::string(kLogOff);
  if (log.File.IsOpen()) {
    if (const platform::FileResult r = log.File.Write("\r\n"); !r.ok)
      Add(problems, StopAfterFailure(log, r));
    else
      Add(problems, SyncIfDue(log, ctx, true));
  }
  if (NewFileEachLog(ctx.settings)) {
    Add(problems, CloseDataLog(log));
    Add(problems, load_forms_and_open_log());
  }
  return problems;
}

std::string AllocateDiskBuffer(DataLog& log, LogContext& ctx) {
  std::string problems;
  if (log.BufferedCount > 0 && log.File.IsOpen()) problems = WriteOut(log, ctx);
  const float size = ctx.settings.DiskBufferSize;
  const int slots = size >= 1 ? std::min(uikit::RoundToInt(size), kMaxDiskBufferSize) : 1;
  log.DiskBuffer = MakeDiskBuffer(slots);
  log.BufferedCount = 0;
  log.OldestBufferedMicros = -1;
  return problems;
}

std::string CloseDataLog(DataLog& log) {
  if (!log.File.IsOpen()) return {};
  const platform::FileResult r = log.File.Close();
  return r.ok ? std::string() : r.message + ".";
}

void UpdateRecordingMark(RecordingIndicator& mark, platform::TextScreen& screen,
                         const uikit::ColourRoles& colours, float now) {
  // A reading before the timer means the clock passed midnight.
  if (mark.Timer == 0 || now < mark.Timer) mark.Timer = now;
  if (now - mark.Timer <= 0.5f) return;
  screen.MoveCursor(25, 41);
  screen.SetTextColours(colours[12], colours[4]);
  screen.PutText("-=**=-", false);
  screen.SetTextColours(colours[10], colours[1]);
  if (now - mark.Timer > 1) {
    screen.MoveCursor(25, 41);
    screen.PutSpaces(7);
    mark.Timer = now;
  }
}

}  // namespace gmecm::logging
