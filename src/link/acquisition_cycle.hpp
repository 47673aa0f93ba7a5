#pragma once
// The acquisition cycle that every live page runs once per turn, the key poll that every
// waiting loop of the link runs, and the status line of the live pages.
//
// A live page is a loop on the cycle:
//
//   ShowStatusLine(ctx);
//   for (;;) {
//     AcquisitionCycle(ctx);
//     if (ctx.page.PageCommand.IsStop() || ctx.page.PageCommand.IsPageNumber()) break;
//     ... draw the page ...
//     WaitForNextTurn(ctx);
//   }
//
// AcquisitionCycle itself never sleeps (the exchange it runs waits for the ECM's bytes).
// WaitForNextTurn is what keeps the loop off the processor: it sleeps until a key comes, a
// byte arrives on the serial port, or the next paced cycle is due, whichever is first, and
// at most `max_ms` (so a page that shows a clock can ask for its own refresh). A turn that
// has a cycle due, or a key waiting, does not sleep at all; catch-up cycles after a slow
// exchange therefore still run back to back.
//
// Keys typed between paced cycles are filed into PageCommand by PollKeys on the next call
// and acted on at the next paced cycle (log toggle, page switch, plotter), unless a newer
// key replaces them first. "STOP" and page digits are also tested by the pages after every
// call.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "decode/code_history.hpp"
#include "decode/horsepower.hpp"
#include "decode/state.hpp"
#include "link/exchange.hpp"
#include "link/pack_source.hpp"
#include "link/page_command.hpp"
#include "logging/data_log.hpp"
#include "logging/forms.hpp"
#include "sim/drive.hpp"
#include "uikit/kit.hpp"

namespace gmecm::link {

// The soft-key texts PollKeys gives F1 and F2.
inline constexpr char kF1Key = static_cast<char>(174);
inline constexpr char kF2Key = static_cast<char>(175);
// The distance between the pacing clock and the clock beyond which the schedule restarts.
inline constexpr float kResyncSeconds = 3;
// The longest WaitForNextTurn sleeps when nothing else wakes it.
inline constexpr int kMaxTurnWaitMs = 1000;
// The offline simulator's seed when the program gives none.
inline constexpr std::uint32_t kDefaultOfflineSeed = 852;

// What the cycle shares with the main menu's page loop and the pages. The program keeps
// these with its pages (shell::PageState); the cycle works on them by reference.
struct PageShared {
  // Pending command for the page. Set by PollKeys, cleared by whoever acts on it.
  link::PageCommand& PageCommand;
  // The screen chosen in the main menu; 1..6 while a live page runs.
  float& CurrentPage;
  // Clock reading of the latest call; the data log's record time.
  float& CycleTime;
  // Scheduled time of the latest paced cycle, seconds since midnight.
  float& PaceClock;
  // 1 while the plotter runs: the cycle then neither reads keys nor draws.
  float& PlotterActive;
};

// The cycle's own state for the whole run; the program object holds one.
struct CycleState {
  // The last key PollKeys read (one character, or a zero byte and a scan code).
  std::string LastKey;
  float ExchangeCount = 0;  // exchanges attempted since start-up
  float ErrorCount = 0;     // failed exchanges since start-up
  float LastLinkError = 0;  // LinkStatus of the latest failed exchange
  float GoodPackCount = 0;  // good packs since the summary page last reset it
  // The offline simulation's drive (sim/drive), the seconds it has driven, and the clock
  // reading of its last pack (negative before the first).
  sim::Drive OfflineDrive;
  double OfflineDriveSeconds = 0;
  float OfflineDriveReading = -1;
  // The malfunction bytes (data pack bytes 3-7) the offline simulator sets now and then,
  // with a generator of their own.
  std::array<int, 5> OfflineCodeBytes{};
  std::mt19937 OfflineCodeRandom{kDefaultOfflineSeed};
  // The malfunction codes of the good packs of the run (the trouble code page lists them).
  decode::CodeHistory Codes;
  // Failed exchanges since the last good pack, and the time of the first of them
  // ("HH:MM:SS"): from the second in a row the live pages say the link is lost.
  int FailedInRow = 0;
  std::string LinkLostSince;
  // True while row 2 shows what became of a data log that vanished (DataLog::VanishNotice).
  bool LogNoticeShown = false;
  // The newest mark made in the running log ("Mark 2 at 41.2500 s"), shown on row 2 where
  // the log's notices stand while the run goes on.
  std::string MarkNotice;
  // True while MemoryDumpPage runs, so that a D read inside it starts no second dump.
  bool DumpRunning = false;
  // A D read while an exchange waited for the ECM's bytes: the dump starts once that
  // exchange has ended, at the end of the turn or at the next key poll between exchanges.
  bool DumpPending = false;
  // The keys, none of them a command, read after the page command that waits for its page
  // (a Y typed right after C, before the question's box opens): the answer to a question
  // the page asks about the command. Emptied when a command is read, and kept short.
  std::string KeysAfterCommand;
};

// What the cycle, the key poll and the memory dump read and change but do not own.
// shell::CycleWiring builds one from the program's members, wires the exchange's PollKeys
// to PollKeys(this context) and sets the hooks.
struct CycleContext {
  CycleContext(uikit::Kit& kit_, config::Settings& settings_, PageShared page_, CycleState& state_,
               decode::DecodeState& decode_, const logging::FormTables& forms_,
               logging::DataLog& log_, logging::LogContext& log_context_, LinkContext& exchange_)
      : kit(kit_),
        settings(settings_),
        page(page_),
        state(state_),
        decode(decode_),
        forms(forms_),
        log(log_),
        log_context(log_context_),
        exchange(exchange_) {}

  uikit::Kit& kit;  // the colours are kit.ColourTable
  config::Settings& settings;
  PageShared page;
  CycleState& state;
  decode::DecodeState& decode;       // ValueTable, BitTable, speed history
  const logging::FormTables& forms;  // StatusBytes for the bit table
  logging::DataLog& log;
  // Built on the same settings, forms and value table, and on page.CycleTime and
  // page.PaceClock.
  logging::LogContext& log_context;
  // The exchange and its serial port (exchange.link.port), on the same value table.
  LinkContext& exchange;
  decode::HorsepowerConstants horsepower;
  // The program's LoadFormsAndOpenLog on log_context (shell/load_forms.hpp), which the L key
  // and the keys that stop a log hand to StartLogging and StopLogging.
  logging::LoadFormsAndOpenLogStep LoadFormsAndOpenLog;
  // The P key's plotter, run by the cycle while PageCommand is "P" (shell::CycleWiring
  // wires plotter::PlotLog); left empty, P does nothing.
  std::function<void()> Plotter;
  // Where the problems of the log toggle and the log records go: a fault box that waits for
  // a key when empty (the screens), the caller's words otherwise (headless logging).
  std::function<void(const std::string&)> ReportProblems;
  // Where the words of a mark made go besides row 2 (headless logging says them).
  std::function<void(const std::string&)> ReportMark;
  // Where the packs come from (link/pack_source): the program's own source (a replayed
  // log) when set, else exchange_source or offline_source as EcmMode says (SourceOf).
  PackSource* source = nullptr;
  ExchangeSource exchange_source;
  OfflineSource offline_source;
  // Called after every exchange, good or failed, once its pack is converted and logged:
  // the web dashboard's snapshot (shell::CycleWiring wires the program's). Must not wait.
  std::function<void()> AfterExchange;
};

// Reads one key without waiting and files it into PageCommand; Esc, F1 and F2 give "STOP"
// and stop logging one record short; D stops logging and runs the memory dump. A dump that
// a D inside an exchange asked for (DumpPending) runs first.
void PollKeys(CycleContext& ctx);

// The key poll of the exchange's byte waits: as PollKeys, except that a D only asks for the
// dump (DumpPending), which must not start while the ECM's reply is still coming in.
void PollKeysInExchange(CycleContext& ctx);

// One turn of a live page: the offline notice (or the source's), the key poll, and, when
// the source has a pack due (UpdateTime passed since the last paced cycle, or a replayed
// record's time came), one pack from the source (an exchange, an offline simulation, a
// record of a log), its conversion, the log toggle, the page switch, the log record and the
// plotter; last, the dump a D read during the exchange asked for.
void AcquisitionCycle(CycleContext& ctx);

// What row 2 says from column 10 (the offline notice's place) while the link is lost: the
// values on the page are those of the last good pack.
std::string LinkLostNotice(const std::string& since);

// Milliseconds from now until AcquisitionCycle next has something to do: 0 when a paced
// cycle (or a restart of the schedule) is due now. The source's (PackSource).
int MillisecondsToNextCycle(const CycleContext& ctx);

// Sleeps until a key comes, a byte arrives on the port, the next paced cycle is due or
// `max_ms` passed. Returns at once when a cycle is due, a key waits or a dump is pending.
void WaitForNextTurn(CycleContext& ctx, int max_ms = kMaxTurnWaitMs);

// Offline: the simulated malfunction codes are cleared, as mode 10 clears an ECM's.
void ClearSimulatedCodes(CycleState& state);

// Row 1: the banner with the ECM type and the page; row 25: the log status.
void ShowStatusLine(CycleContext& ctx);

// Shows `problems` (lines separated by CR) in a fault box; nothing when it is empty.
void ShowProblems(uikit::Kit& kit, const std::string& problems);

}  // namespace gmecm::link
