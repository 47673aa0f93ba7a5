#pragma once
// `gmecm log`: the data log without a terminal. The same acquisition cycle, conversion and
// data log as the live pages run on a headless screen; nothing waits for a key. Settings
// come from DEFAULT.DAT in the folder (the defaults where none are stored), each flag given
// replacing its setting; the run is always in ECM mode with the link taken as made.
//
// stderr tells what happens: one status line a second, rewritten in place, when it is a
// terminal; otherwise plain lines for each event and a status line a minute. The adapter
// is waited for and the link comes back after an unplug as on the pages. SIGINT and SIGTERM
// (SIGHUP, SIGQUIT) write out the buffer, close the run's log and end with 0; so does the
// end of --for, a deadline that cuts an exchange still in progress then (a slow ECM's reply
// is not waited for). A log that stops by itself ends with 1 and says why, on a full disk
// with 4 (after --keep-free deleted what it could of the program's own older logs); a
// log that vanished from the folder on the way (its records going on in a new log) is said
// at once and in the summary, and the run ends with 3. With --ecm auto the type is found
// on the line first (link/ecm_finder), asked again until an ECM answers, and said.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace gmecm::shell {

struct LogOptions {
  std::string com1;                // COM1's device; empty: the settings' port
  std::optional<float> ecm_type;   // EcmType: 1 ECM 165, 2 ECM 730, 3 '93 LT1
  bool ecm_auto = false;           // --ecm auto: the type that answers on the line
  std::optional<float> update;     // UpdateTime, seconds
  std::optional<float> log_size;   // LogSize: 1 Full, 0 Brief
  std::string dir;                 // where the settings and the logs are; empty: here
  std::optional<double> duration;  // seconds to log; none: until a signal
  std::string serve;               // --serve [ADDR:]PORT: the web dashboard; empty: none
  // Bytes kept free in the folder by deleting the oldest of the program's own logs there
  // (before a new log, and when a write fails for want of room), and the size as typed.
  std::optional<std::int64_t> keep_free;
  std::string keep_free_text;
  bool show_help = false;
};

// Exit codes of a headless run.
inline constexpr int kLogExitOk = 0;
inline constexpr int kLogExitFailed = 1;  // the log could not start or stopped by itself
inline constexpr int kLogExitUsage = 2;
// A data log vanished from the folder while it was written (deleted, moved away, replaced):
// the records after it went on in a new log, which the run's words name.
inline constexpr int kLogExitLogVanished = 3;
// The disk (the card) is full: the log could not start or stopped for want of room, and
// with --keep-free no log of the program's was left to delete. Starting again would fail
// the same way, so the unit (dist/gmecm-log.service) does not restart on it.
inline constexpr int kLogExitDiskFull = 4;

// Parses the arguments after "log"; on a mistake returns nothing with the words in `error`.
std::optional<LogOptions> ParseLogOptions(const std::vector<std::string>& args, std::string& error);
// "20", "20s", "5m", "2h" (also fractions): seconds; nothing for anything else.
std::optional<double> ParseDuration(const std::string& text);

std::string LogHelpText();

// Runs the headless log on the real clock and serial port; says what happens on `err`.
int RunHeadlessLog(const LogOptions& options, std::FILE* err);

}  // namespace gmecm::shell
