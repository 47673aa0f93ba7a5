#pragma once
// The data log while the program runs: the state the program object holds as
// `program.log`, and the operations the start-up, the acquisition cycle, the main menu and
// the settings editor call. LoadFormsAndOpenLog is the program's (shell/load_forms.hpp): it
// runs the steps below that are the data log's, with the settings and the conversion in
// between, and StartLogging and StopLogging are handed it.
//
//   start-up            LoadFormsAndOpenLog (LogState "OFF"), then AllocateDiskBuffer
//   acquisition cycle   LogRecord after every new ValueTable while LogState is "ON ";
//                       the L key: StartLogging, or StopLogging(kAfterNewPack);
//                       keys read before a new pack that stop a page or leave for the
//                       memory dump: StopLogging(kBeforeNewPack)
//   main menu shown     StopLogging when a log runs, then AllocateDiskBuffer
//   settings saved      CloseDataLog, HeaderWritten = 0, LogState "OFF", LoadFormsAndOpenLog
//   quit signal, exit   StopLogging when a log runs, then CloseDataLog
//   gmecm log's end     StopLogging(kBeforeNewPack) without a next log, then CloseDataLog
//
// Every operation returns what went wrong in words for a fault box (lines separated by
// CR), or an empty text. A failed write stops logging and closes the file; what reached it
// before stays. Every write-out first makes sure the open file is still the one under its
// name: when it vanished (deleted, moved away, replaced by another file) the records go on
// in a new log under the first name of the day that no file has, created there and then
// with its header (its time the run's time origin, so that Elapsed carries on), and
// VanishNotice says so; the words for a box come only when no new log could be started. Records are
// written in batches of up to DiskBufferSize: each batch goes to the kernel in one write, and
// whenever waiting for the next cycle's record would keep a record out of the kernel or off the
// disk for more than a second (kSyncIntervalMicros), the buffer is written early and the file
// synced (fdatasync), so a kill or a power cut loses at most the last second.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "logging/forms.hpp"
#include "logging/log_record.hpp"
#include "os/clock.hpp"
#include "os/folder_lock.hpp"
#include "os/sequential_file.hpp"
#include "uikit/kit.hpp"
#include "video/text_screen.hpp"

namespace gmecm::logging {

inline constexpr std::string_view kLogOff = "OFF";
inline constexpr std::string_view kLogOn = "ON ";  // with the trailing blank
inline constexpr int kMaxDiskBufferSize = 50;
// The longest a record waits, from being taken, before it is written and synced to the disk,
// whatever DiskBufferSize: the buffer only groups the writes within that second.
inline constexpr std::int64_t kSyncIntervalMicros = 1'000'000;
// How much sooner than that a record is put on the disk when the next cycle's record is
// awaited first, for a cycle that comes late (a slow exchange).
inline constexpr std::int64_t kSyncMarginMicros = 250'000;

// The blinking "-=**=-" at row 25, column 41 while records are logged: drawn in the second
// half of each second, erased at its end. The acquisition cycle takes its step with every
// record it logs (UpdateRecordingMark), unless the plotter owns the screen; the logging
// operations draw nothing.
struct RecordingIndicator {
  float Timer = 0;  // seconds since midnight; 0 while unset
};

struct DataLog {
  std::string LogState = std::string(kLogOff);
  // "Append single file": the data log was created and got its header.
  float HeaderWritten = 0;
  // While 1, the next LogRecord writes the buffer out whatever its fill.
  float ForceFlush = 0;
  // Clock reading (seconds since midnight) the elapsed times count from.
  float LogOrigin = 0;
  // Records in the DiskBuffer (slots 1..BufferedCount).
  float BufferedCount = 0;
  DiskBufferTables DiskBuffer;
  // Bits 0..7 of the status byte being written, in slots 1..8.
  std::array<int, 9> BitWork{};
  RecordingIndicator RecordingMark;

  // The open data log and the columns its header named.
  os::SequentialFile File;
  RecordLayout Layout;
  // The lock of the folder logged in, held while the data log is open (and while its name is
  // chosen), and what was said when it could not be taken.
  os::FolderLock FolderLock;
  std::string FolderLockProblem;
  // Data logs that vanished from the folder while this program wrote them (deleted, moved
  // away or replaced by another file), and while the run they belonged to goes on, what
  // became of the last one: "GM010301.csv vanished: now logging to GM010302.csv".
  int VanishedLogs = 0;
  std::string VanishNotice;
  // The same of the last one that vanished, for a report: "GM010301.csv vanished while
  // logging; the records after it went to GM010302.csv".
  std::string VanishReport;
  // The open file's first line (without its line end): the log its marks file names.
  std::string FirstLine;
  // The Elapsed of the newest record taken since logging started, which a mark names.
  float NewestElapsed = 0;
  bool RecordTaken = false;
  // Logging stopped, or could not start, because the disk had no room (ENOSPC, EDQUOT).
  bool DiskFull = false;
  // The open data log was made new in the folder (not a path named outright), and how long
  // its header is: a log that stops before its first record is taken away again.
  bool CreatedNew = false;
  std::int64_t HeaderLength = 0;
  std::int64_t LastSyncMicros = 0;
  // When the oldest record in the buffer, and the oldest one written but not yet synced,
  // were taken, on the monotonic clock; -1 while there is none.
  std::int64_t OldestBufferedMicros = -1;
  std::int64_t OldestUnsyncedMicros = -1;
  std::string Text;  // the text of one write-out, kept to reuse its memory
};

// What the logging operations read and change but do not own. The program object builds
// one from its own members (shell::LogContextOf).
struct LogContext {
  LogContext(config::Settings& settings_, FormTables& forms_, std::span<const float> values,
             const os::Clock& clock_, float& cycle_time, float& pace_clock,
             const std::filesystem::path& dir_)
      : settings(settings_),
        forms(forms_),
        ValueTable(values),
        clock(clock_),
        CycleTime(cycle_time),
        PaceClock(pace_clock),
        dir(dir_) {}

  config::Settings& settings;
  FormTables& forms;
  std::span<const float> ValueTable;  // slots 0..88
  const os::Clock& clock;
  float& CycleTime;  // the acquisition cycle's clock reading of the current cycle
  float& PaceClock;  // the acquisition cycle's pacing clock
  // Where DEFAULT.DAT and the data logs are: the program's directory (kit.work_dir).
  const std::filesystem::path& dir;
  // Folders searched for the form file; empty means FormSearchDirs(dir).
  std::vector<std::filesystem::path> form_dirs;
  // Where the data log is written instead of dir / LogFileName, when set: a path named
  // outright (a test's /dev/full), opened as it stands; the data log in the folder is
  // always created new.
  std::filesystem::path data_log_path;
  // Makes room in the folder before a new log and when the disk refuses a write for want of
  // space (gmecm log --keep-free): true when it freed some, its words in `said`. Unset: no
  // room is made, and a full disk stops the log.
  std::function<bool(std::string& said)> make_room;
};

inline bool IsLogging(const DataLog& log) {
  return log.LogState == kLogOn;
}

// The data log's steps of LoadFormsAndOpenLog, in the order it runs them:
//   RestartLogClock     LogOrigin, CycleTime and PaceClock to the current reading
//   (the settings read again, the data log name chosen: ChooseLogFileName)
//   LoadFormsOfEcmType  the form file of the ECM type (none while EcmType is 0) with the
//                       unit suffixes of the settings
//   (one conversion of the current data pack)
//   OpenDataLog         while LogState is "ON ", the data log created and its header written;
//                       when it cannot be created, LogState becomes "OFF"
void RestartLogClock(DataLog& log, LogContext& ctx);
// The lock of the folder (ctx.dir), taken unless held: a data log is created only under it,
// and the naming step looks for free names only under it or where it cannot be made at all
// (kFailed: a read-only folder, where no instance logs). kHeldElsewhere: another instance logs
// there; its header-only log must not be taken for a free name.
os::FolderLockState LockFolder(DataLog& log, const LogContext& ctx);
// Who holds a folder's lock, for words: "gmecm (process 1234)", or "Another gmecm" when the
// holder gave no process id yet.
std::string LockHolderText(pid_t holder);
// Lets go of the folder lock while no data log is open.
void UnlockFolderUnlessLogOpen(DataLog& log);
std::string LoadFormsOfEcmType(LogContext& ctx);
std::string OpenDataLog(DataLog& log, LogContext& ctx);

// LoadFormsAndOpenLog as the program runs it, on the same context: StartLogging and
// StopLogging run it where a log run begins a file of its own.
using LoadFormsAndOpenLogStep = std::function<std::string()>;

// Adds one record of the current ValueTable to the buffer (elapsed time CycleTime minus
// LogOrigin) and writes the buffer out when it holds DiskBufferSize records or ForceFlush
// is 1, or when the next cycle's record (one UpdateTime away) would come too late for its
// oldest record to reach the disk within kSyncIntervalMicros, and syncs the file when a
// record written waits too long otherwise (or a second has passed since the last sync). Does
// nothing while LogState is "OFF". The recording mark is the caller's.
std::string LogRecord(DataLog& log, LogContext& ctx);

// The L key while logging is off: "New file each log" starts a new file; "Append single
// file" creates one on the first start and appends to it afterwards.
std::string StartLogging(DataLog& log, LogContext& ctx,
                         const LoadFormsAndOpenLogStep& load_forms_and_open_log);

enum class StopKey {
  // The L key, read after the cycle's new data pack: the closing record is that pack's.
  kAfterNewPack,
  // Anything else (Esc, F1, F2, D, the main menu, a quit, the end of a headless run): no new
  // pack came, so the closing record replaces the newest buffered one at the stop's time,
  // that record's pack whole (a failed reply's bytes in slots 1-63 are not taken); with an
  // empty buffer nothing is written.
  kBeforeNewPack,
};

// Writes a closing record and the whole buffer, then an empty line, and syncs; LogState
// becomes "OFF". "New file each log" closes the file and chooses the next name. The
// closing record's step of the recording mark is the caller's.
std::string StopLogging(DataLog& log, LogContext& ctx,
                        const LoadFormsAndOpenLogStep& load_forms_and_open_log,
                        StopKey key = StopKey::kAfterNewPack);

// A mark at the newest record taken, in the marks file beside the data log
// (logging/log_marks); `from` says what asked for it ("M key", "SIGUSR1").
struct MarkResult {
  bool marked = false;
  int number = 0;
  float elapsed = 0;  // the Elapsed of the record marked
  // Why no mark was made: no log running, no record yet, or the marks file could not be
  // written (in words naming it).
  std::string problem;
};
MarkResult MarkRecord(DataLog& log, LogContext& ctx, std::string_view from);

// (Re)allocates the DiskBuffer for the DiskBufferSize setting (cut to 1..50), which empties
// it. Records still buffered in an open log are written out first.
std::string AllocateDiskBuffer(DataLog& log, LogContext& ctx);

// Syncs and closes the data log, if open, and lets go of the folder lock.
std::string CloseDataLog(DataLog& log);

// One step of the recording mark at clock reading `now` (seconds since midnight), in the
// program's colours.
void UpdateRecordingMark(RecordingIndicator& mark, video::TextScreen& screen,
                         const uikit::ColourRoles& colours, float now);

}  // namespace gmecm::logging
