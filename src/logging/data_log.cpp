#include "logging/data_log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "logging/log_header.hpp"
#include "logging/log_marks.hpp"
#include "logging/log_name.hpp"
#include "os/files.hpp"
#include "uikit/number_text.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

// Joins problem texts into the lines of one message.
void Add(std::string& message, const std::string& problem) {
  // Callers pass results on unchecked, so an empty one must add neither text nor a stray
  // separator.
  if (problem.empty()) return;
  if (!message.empty()) message += '\r';
  message += problem;
}

// Only 0 means a file for each log; every other DatalogMode value counts as appending to a single
// file.
bool NewFileEachLog(const config::Settings& settings) {
  return settings.DatalogMode == 0;
}

std::filesystem::path DataLogPath(const LogContext& ctx) {
  return ctx.data_log_path.empty() ? ctx.dir / ctx.settings.LogFileName : ctx.data_log_path;
}

// Logging stops without a file.
void StopWithoutFile(DataLog& log) {
  log.LogState = std::string(kLogOff);
  log.BufferedCount = 0;
  log.HeaderWritten = 0;
  log.OldestBufferedMicros = -1;
  log.OldestUnsyncedMicros = -1;
  log.File.Close();
  log.FolderLock.Release();
}

bool OutOfSpace(const os::FileResult& r) {
  return !r.ok && (r.error_number == ENOSPC || r.error_number == EDQUOT);
}

// Asks the context to make room after `failure`; whether it made some, its words added to
// `problems`.
bool MakeRoom(LogContext& ctx, const os::FileResult& failure, std::string& problems) {
  if (!OutOfSpace(failure) || !ctx.make_room) return false;
  std::string said;
  const bool made = ctx.make_room(said);
  Add(problems, said);
  return made;
}

// Takes away a log made new in the folder that holds no record: it would only be an empty
// log left on a full card. Returns the words for it; empty when the log is kept.
std::string RemoveIfNoRecord(const std::filesystem::path& path, bool created_new,
                             std::int64_t length, std::int64_t header_length) {
  if (!created_new || length > header_length) return {};
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return {};
  return path.filename().string() + " held no record yet and was taken away again.";
}

// A write to the data log failed: logging stops, the file is closed with what reached it.
std::string StopAfterFailure(DataLog& log, const os::FileResult& failure) {
  const std::filesystem::path path = log.File.path();
  const std::int64_t length = log.File.Length();
  StopWithoutFile(log);
  log.DiskFull = OutOfSpace(failure);
  const std::string removed = RemoveIfNoRecord(path, log.CreatedNew, length, log.HeaderLength);
  log.CreatedNew = false;
  if (!removed.empty()) return "Logging stopped. " + failure.message + ".\r" + removed;
  return "Logging stopped. " + failure.message + ".\rThe records written before are kept in " +
         path.filename().string() + ".";
}

std::string SyncIfDue(DataLog& log, LogContext& ctx, bool now) {
  if (!log.File.IsOpen() || !log.File.Unsynced()) return {};
  const std::int64_t micros = ctx.clock.MonotonicMicros();
  if (!now && micros - log.LastSyncMicros < kSyncIntervalMicros) return {};
  log.LastSyncMicros = micros;
  const os::FileResult r = log.File.Sync();
  if (!r.ok) return StopAfterFailure(log, r);
  log.OldestUnsyncedMicros = -1;
  return {};
}

// Whether a record taken at `taken` (-1: none) must go on towards the disk now: waiting for
// the next record, one UpdateTime away, would keep it off the disk for too long (an
// UpdateTime that is not a number, too).
bool DueOnDisk(std::int64_t taken, const LogContext& ctx, std::int64_t now) {
  if (taken < 0) return false;
  // With an UpdateTime of 0.25 s, a record that has waited 400000 gives 400000 + 250000 + 250000 =
  // 900000 and may wait; at 500000 the sum reaches 1000000 and it is due. From 0.75 s upwards a
  // record is due as soon as it is taken. The test is a negated "less than" because a comparison
  // with NaN is false, which makes the record due.
  const double waited = static_cast<double>(now - taken);
  const double next = static_cast<double>(ctx.settings.UpdateTime) * 1e6;
  return !(waited + next + static_cast<double>(kSyncMarginMicros) <
           static_cast<double>(kSyncIntervalMicros));
}

std::string CreateDataLog(DataLog& log, LogContext& ctx, const decode::EcmProfile* ecm,
                          const std::string& header_time = {});

// A clock reading (seconds since midnight) as hh:mm:ss.
std::string ClockText(float seconds) {
  const int whole = std::clamp(uikit::IntPart(seconds), 0, 86399);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// What became of the open file's name, in words ("GM010301.csv vanished"); empty while the
// file is still the one under it. A log written through another path than its folder's
// name (data_log_path) is not followed.
std::string VanishedText(const DataLog& log, const LogContext& ctx) {
  if (!ctx.data_log_path.empty() || !log.File.IsOpen()) return {};
  const os::FilePresence presence = log.File.Presence();
  if (presence == os::FilePresence::kUnderItsName) return {};
  return log.File.path().filename().string() +
         (presence == os::FilePresence::kGone ? " vanished" : " was replaced");
}

// Before a write-out: a data log that vanished from its folder would take the records with
// it. They go to a new log instead, under the first name of the day no file has (a file
// that took the old name is left alone), with its header at once; its time is the run's
// origin, so that Elapsed carries on. Returns what went wrong in words; logging is off
// afterwards when no new log could be started.
std::string FollowVanishedLog(DataLog& log, LogContext& ctx) {
  const std::string what = VanishedText(log, ctx);
  if (what.empty()) return {};
  log.VanishedLogs += 1;
  const std::string old_name = log.File.path().filename().string();
  log.File.Close();  // the folder stays locked
  const std::string name = FirstAbsentLogName(ctx.dir, ctx.clock, old_name);
  if (name.empty()) {
    StopWithoutFile(log);
    log.VanishReport =
        what + " from the folder while logging, and no name of the day is free for a new log.";
    return log.VanishReport + "\rLogging stopped.";
  }
  ctx.settings.LogFileName = name;
  std::string problems;
  if (const config::SettingsFileResult saved = config::SaveLogFileName(ctx.settings, ctx.dir);
      !saved.ok())
    Add(problems, saved.Message());
  const std::string created = CreateDataLog(log, ctx, decode::FindEcmProfile(ctx.settings.EcmType),
                                            ClockText(log.LogOrigin));
  if (!log.File.IsOpen()) {
    StopWithoutFile(log);
    log.VanishReport = what + " from the folder while logging, and the log to take over (" + name +
                       ") could not be started.";
    Add(problems, log.VanishReport);
    Add(problems, created);
    return problems;
  }
  log.VanishNotice = what + ": now logging to " + name;
  log.VanishReport = what + " while logging; the records after it went to " + name + ".";
  return problems;
}

// Writes the records of slots 1..BufferedCount and empties the buffer.
std::string WriteOut(DataLog& log, LogContext& ctx) {
  const int count = std::clamp(static_cast<int>(log.BufferedCount), 0, log.DiskBuffer.Size);
  log.BufferedCount = 0;
  const std::int64_t taken = log.OldestBufferedMicros;
  log.OldestBufferedMicros = -1;
  if (count == 0 || !log.File.IsOpen()) return {};
  std::string problems = FollowVanishedLog(log, ctx);
  if (!log.File.IsOpen()) return problems;  // no log could take over
  log.Text.clear();
  for (int slot = 1; slot <= count; ++slot)
    AppendRecordText(log.Text, log.DiskBuffer, slot, log.Layout, log.BitWork);
  os::FileResult r = log.File.Write(log.Text);
  // The disk refused it for want of room (and cut the file back): once room is made, again.
  while (OutOfSpace(r) && MakeRoom(ctx, r, problems)) r = log.File.Write(log.Text);
  if (!r.ok) {
    Add(problems, StopAfterFailure(log, r));
    return problems;
  }
  if (log.OldestUnsyncedMicros < 0) log.OldestUnsyncedMicros = taken;
  Add(problems, SyncIfDue(log, ctx, false));
  return problems;
}

// Creates the data log and writes its header (its time `header_time`, or now); on failure
// logging is off.
std::string CreateDataLog(DataLog& log, LogContext& ctx, const decode::EcmProfile* ecm,
                          const std::string& header_time) {
  const config::Settings& s = ctx.settings;
  auto refuse = [&](const std::string& why) {
    log.LogState = std::string(kLogOff);
    return why + "\rLogging is off.";
  };
  if (ctx.data_log_path.empty() && s.LogFileName.empty())
    return refuse("There is no data log name yet: save the settings once to get one.");
  // Another instance that logs here may be writing the very file under this name.
  if (LockFolder(log, ctx) != os::FolderLockState::kHeld) return refuse(log.FolderLockProblem);
  const std::filesystem::path path = DataLogPath(ctx);
  if (const std::string what = ctx.data_log_path.empty() ? os::NotARegularFile(path) : "";
      !what.empty())
    return refuse(path.filename().string() + " is " + what +
                  ", not a regular file: it is left as it is.");
  // The naming step only hands out names whose file holds no log; a name it could not
  // replace (a full day) must not cost an existing log.
  if (ctx.data_log_path.empty() && !LogSlotIsFree(path, UnusedThreshold(s.LogSize)))
    return refuse(path.filename().string() + " already holds a log, which is kept.");

  // A file of the run before is finished first (the folder stays locked).
  log.File.Close();
  log.DiskFull = false;
  std::string problems;
  // Room for the new log first, where the run keeps some free.
  if (ctx.make_room) {
    std::string said;
    ctx.make_room(said);
    Add(problems, said);
  }
  const bool full = s.LogSize == 1;
  const int status_byte_count = ecm != nullptr ? ecm->StatusByteCount : 0;
  std::vector<std::string> layout_problems;
  log.Layout = MakeRecordLayout(ctx.forms, status_byte_count, full, layout_problems);
  for (const std::string& p : layout_problems) Add(problems, p);
  log.BufferedCount = 0;

  const bool created_new = ctx.data_log_path.empty();
  os::FileResult r =
      log.File.Create(path, created_new ? os::CreateMode::kNew : os::CreateMode::kAsNamed);
  const bool made = r.ok;
  if (r.ok) {
    std::string header =
        HeaderLine1(os::DateText(ctx.clock),
                    header_time.empty() ? os::TimeText(ctx.clock) : header_time, ecm, full);
    log.FirstLine = header.substr(0, header.find('\r'));
    header += HeaderLine2(ctx.forms, status_byte_count, full);
    r = log.File.Write(header);
    while (OutOfSpace(r) && MakeRoom(ctx, r, problems)) r = log.File.Write(header);
  }
  if (r.ok) r = log.File.Sync();
  if (!r.ok) {
    log.File.Close();
    log.DiskFull = OutOfSpace(r);
    // A log that could not get its header is no log: on a full card it is not left there.
    if (made && created_new) {
      std::error_code error;
      std::filesystem::remove(path, error);
    }
    Add(problems, refuse(r.message + "."));
    return problems;
  }
  log.CreatedNew = created_new;
  log.HeaderLength = log.File.Length();
  log.LastSyncMicros = ctx.clock.MonotonicMicros();
  log.OldestBufferedMicros = -1;
  log.OldestUnsyncedMicros = -1;
  return problems;
}

}  // namespace

std::string LockHolderText(pid_t holder) {
  return holder > 0 ? "gmecm (process " + std::to_string(holder) + ")" : "Another gmecm";
}

os::FolderLockState LockFolder(DataLog& log, const LogContext& ctx) {
  const os::FolderLockResult r = log.FolderLock.Take(ctx.dir);
  if (r.state == os::FolderLockState::kHeldElsewhere) {
    log.FolderLockProblem = LockHolderText(r.holder) + " is logging in this folder (" +
                            ctx.dir.string() + "): this one does not log while it does.";
  } else if (r.state == os::FolderLockState::kFailed) {
    log.FolderLockProblem = r.problem + "; without the lock this one does not log.";
  } else {
    log.FolderLockProblem.clear();
  }
  return r.state;
}

void UnlockFolderUnlessLogOpen(DataLog& log) {
  if (!log.File.IsOpen()) log.FolderLock.Release();
}

void RestartLogClock(DataLog& log, LogContext& ctx) {
  const float now = os::SecondsSinceMidnight(ctx.clock);
  log.LogOrigin = now;
  ctx.CycleTime = now;
  ctx.PaceClock = now;
}

std::string LoadFormsOfEcmType(LogContext& ctx) {
  std::string problems;
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType);
  // A stored type without a profile is reported, while no stored type at all passes silently.
  if (ecm == nullptr && !decode::NoEcmTypeStored(ctx.settings.EcmType)) {
    Add(problems, decode::NoProfileText(ctx.settings.EcmType) + "; no form file is read.");
  } else if (ecm != nullptr) {
    const std::vector<std::filesystem::path> dirs =
        ctx.form_dirs.empty() ? FormSearchDirs(ctx.dir) : ctx.form_dirs;
    const FormFileReport report = LoadFormFile(ecm, dirs, ctx.forms);
    for (const std::string& p : report.problems) Add(problems, p);
    // Keeps a failed load from passing silently when the report gives no reason.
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
  // Lets the same step serve start and stop: StartLogging turns LogState on before running it and
  // gets a file, StopLogging turns it off first and gets none.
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
  log.NewestElapsed = util::At(log.DiskBuffer.ElapsedTime, slot);
  log.RecordTaken = true;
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
  log.VanishNotice.clear();
  log.RecordTaken = false;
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
  const int vanished = log.VanishedLogs;
  if (key == StopKey::kBeforeNewPack) {
    // The closing record takes the newest one's place, at the stop's time. Its raw bytes
    // stay the newest record's: slots 1-63 may hold a reply that failed its checksum since,
    // which converted nothing. With an empty buffer nothing is written.
    const int newest = std::clamp(static_cast<int>(log.BufferedCount), 0, log.DiskBuffer.Size);
    if (newest >= 1)
      StoreRecord(log.DiskBuffer, newest, ctx.CycleTime - log.LogOrigin, ctx.ValueTable, false);
    Add(problems, WriteOut(log, ctx));
  } else {
    log.ForceFlush = 1;
    Add(problems, LogRecord(log, ctx));
    log.ForceFlush = 0;
  }
  log.LogState = std::string(kLogOff);
  log.VanishNotice.clear();
  // The closing write-out found the log gone and moved to a new one: no notice will stand
  // for it now that the run is over, so it is said here.
  if (log.VanishedLogs != vanished && log.File.IsOpen()) Add(problems, log.VanishReport);
  if (const std::string what = VanishedText(log, ctx); !what.empty()) {
    // Nothing is left to write but the empty line: no new log for it.
    log.VanishedLogs += 1;
    log.VanishReport =
        what + " from the folder before the log stopped, and the records written to it with it.";
    Add(problems, log.VanishReport);
  } else if (log.File.IsOpen()) {
    if (const os::FileResult r = log.File.Write("\r\n"); !r.ok)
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

MarkResult MarkRecord(DataLog& log, LogContext& ctx, std::string_view from) {
  MarkResult result;
  if (!IsLogging(log) || !log.File.IsOpen()) {
    result.problem = "No log is running: there is nothing to mark.";
    return result;
  }
  if (!log.RecordTaken) {
    result.problem = "The log holds no record yet: there is nothing to mark.";
    return result;
  }
  const MarkWritten written = AppendMark(log.File.path(), log.FirstLine, log.NewestElapsed,
                                         os::DateText(ctx.clock), os::TimeText(ctx.clock), from);
  if (!written.result.ok) {
    result.problem = written.result.message + ".\rThe mark is not saved.";
    return result;
  }
  result.marked = true;
  result.number = written.number;
  result.elapsed = log.NewestElapsed;
  return result;
}

std::string AllocateDiskBuffer(DataLog& log, LogContext& ctx) {
  std::string problems;
  // Has to come before the new buffer is made, which replaces the slots these records are in.
  if (log.BufferedCount > 0 && log.File.IsOpen()) problems = WriteOut(log, ctx);
  const float size = ctx.settings.DiskBufferSize;
  // A setting of 120 gives 50 slots; 0, a negative number or NaN fails the comparison and gives 1,
  // which writes each record as it comes.
  const int slots = size >= 1 ? std::min(uikit::RoundToInt(size), kMaxDiskBufferSize) : 1;
  log.DiskBuffer = MakeDiskBuffer(slots);
  log.BufferedCount = 0;
  log.OldestBufferedMicros = -1;
  return problems;
}

std::string CloseDataLog(DataLog& log) {
  const os::FileResult r = log.File.Close();
  log.FolderLock.Release();
  return r.ok ? std::string() : r.message + ".";
}

void UpdateRecordingMark(RecordingIndicator& mark, video::TextScreen& screen,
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
