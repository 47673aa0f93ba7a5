#pragma once
// The program object: every piece of program-wide state, grouped by the room that
// owns it, and references to the services of the rooms below. main() builds it from the real
// terminal, keyboard, clock and speaker; tests build it on a headless screen.
//
// The ways out: the exit screen ends RunProgram normally. A quit request (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, Ctrl-C typed, the terminal gone) makes the next
// keys::Keyboard::WaitForInput throw keys::QuitRequest; it unwinds whatever screen
// waits, however deep, up to RunUntilQuit, which runs ShutDown: a running log gets its
// buffered records and its closing empty line, and the data log is closed. main() then lets
// the terminal go (its destructor restores the settings it found) and re-raises the signal.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "config/settings.hpp"
#include "decode/state.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "link/page_command.hpp"
#include "link/replay_source.hpp"
#include "logging/data_log.hpp"
#include "logging/forms.hpp"
#include "pages/cell_page.hpp"
#include "pages/live_page.hpp"
#include "pages/pass_calculator.hpp"
#include "shell/options.hpp"
#include "uikit/kit.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::shell {

// Values fixed at start-up.
struct Constants {
  float VersionNumber = 0;
  std::string UpdateDate;
  float ValueCount = 0;
  float MaxLinkAttempts = 0;
  float HorsepowerTopSpeed = 0;  // mph
  float DrivelineEfficiency = 0;
  float EcmTypeCount = 0;
};

// What the main menu's page loop, the pages and the acquisition cycle share; the cycle
// works on it through link::PageShared. Its own counters are Program::cycle.
struct PageState {
  // The key a page acts on, and ends with: "STOP" or a page digit.
  link::PageCommand PageCommand;
  // The menu choice being run (1..6 for the live pages).
  float CurrentPage = 0;
  // The acquisition cycle's clock reading of the current cycle, and its pacing clock.
  float CycleTime = 0;
  float PaceClock = 0;
  float PlotterActive = 0;
};

struct Program {
  Program(video::TextScreen& screen, keys::Keyboard& keyboard, os::Clock& clock,
          peripherals::Speaker& speaker, std::filesystem::path work_directory)
      : kit(screen, keyboard, clock, speaker) {
    kit.work_dir = std::move(work_directory);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  uikit::Kit kit;
  // The scheme the program's own screens use. The kit's bars and message boxes draw with
  // the same table, so it is the kit's: one scheme, read once at start-up.
  uikit::ColourRoles& ColourTable = kit.ColourTable;
  config::Settings settings;
  Constants constants;
  // The ECM link: its status, the serial port and the devices of COM1-COM4.
  link::LinkState link;
  // The value table, the bit table and the horsepower's speed history.
  decode::DecodeState decode;
  // The names, labels and pictures of the form file of the ECM type.
  logging::FormTables forms;
  // LogState, the disk buffer and the open data log.
  logging::DataLog log;
  PageState pages;
  // The pass calculator's run, kept between visits to its page.
  pages::PassState pass;
  // The acquisition cycle's link counters, offline simulator and last key
  // (shell/cycle_wiring.hpp builds its context).
  link::CycleState cycle;
  // The live pages' subpages and the summary page's rate window, kept for the whole run.
  pages::PageCounters page_counters;
  // Page 3's fuel-trim cells, view and filters, kept for the run.
  pages::CellPageState cells;
  // What sees the outcome of every exchange (link::CycleContext::AfterExchange): the web
  // dashboard's Publish while --serve runs; empty otherwise.
  std::function<void(const link::CycleContext&)> AfterExchange;
  // The plotter's graphics screen, which the terminal shows instead of the text screen
  // while the plotter has it up.
  video::GraphicsScreen graphics;

  // `gmecm --replay`: the data log that stands for the ECM on every screen (the cycle's
  // source, shell/cycle_wiring), whose ECM type the settings take (ReplaySettings); no
  // link test runs and no port is opened. Empty for a run with an ECM or offline.
  std::unique_ptr<link::ReplaySource> replay;

  // The words that last said which settings of the file were out of their limits, so that
  // each reading of the same file does not say it again.
  std::string settings_limits_said;

  // The directory the program's files live in (the current directory), kept by the kit.
  const std::filesystem::path& work_dir() const { return kit.work_dir; }
};

// The pieces of the program the logging operations work on.
logging::LogContext LogContextOf(Program& program);

// The settings a replay runs with, laid over DEFAULT.DAT's each time they are read: the
// defaults where the file stores no ECM type, then the log's ECM type, ECM mode (the pages
// as with a car) and size: a log written during the replay is as Full or Brief as the one
// replayed (a Full record of a Brief log would need raw bytes it does not hold). Nothing
// without a replay.
void ReplaySettings(const Program& program, config::Settings& settings);

// The settings as DEFAULT.DAT is to keep them (the settings editor's save): during a
// replay the file's own ECM type, mode and size stand in place of the log's, which are the
// replay's alone.
config::Settings SettingsToSave(const Program& program);

// Where screen prints go (LPT1 stays "cups" unless an option names another destination),
// whether the terminal reports mouse clicks, and the hot-key utilities.
void ApplyOptions(Program& program, const Options& options, bool mouse);

// Shows what went wrong (lines separated by CR) in a fault box that waits for a key.
void ShowProblems(Program& program, const std::string& words);
// Adds `more` (when not empty) to `words` as further lines.
void AddProblems(std::string& words, const std::string& more);

// Stops a running log (its buffered records and closing line are written) and closes the
// data log. Draws nothing (not even the recording mark) and waits for nothing, so it can run
// after a quit request.
// Returns what went wrong, in words; empty when all went well.
std::string ShutDown(Program& program);

// Runs `screens`; when a quit request unwinds them, runs ShutDown. Returns ShutDown's
// words (empty when `screens` returned by themselves).
std::string RunUntilQuit(Program& program, const std::function<void()>& screens);

// The whole program: start-up, then the main menu until the exit screen, under
// RunUntilQuit. Returns what ShutDown had to say.
std::string RunProgram(Program& program);

}  // namespace gmecm::shell
