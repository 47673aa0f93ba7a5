// gmecm: diagnostic and data-logging program for 1986-92 GM engine computers.
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dashboard/dashboard.hpp"
#include "keys/keyboard.hpp"
#include "link/replay_source.hpp"
#include "os/clock.hpp"
#include "os/signals.hpp"
#include "peripherals/speaker.hpp"
#include "shell/cells_command.hpp"
#include "shell/doctor_command.hpp"
#include "shell/export_command.hpp"
#include "shell/headless_log.hpp"
#include "shell/options.hpp"
#include "shell/plot_command.hpp"
#include "shell/program.hpp"
#include "terminal/terminal.hpp"
#include "util/printable.hpp"
#include "video/text_screen.hpp"

namespace {

// Runs the program on the real terminal. Returns what the shutdown after a quit request
// had to say; the terminal has been given back by then.
std::string Run(const gmecm::shell::Options& options) {
  using namespace gmecm;
  // The web dashboard, started before the terminal takes the screen, so that the words
  // saying where it is (or why it is not) stay readable above it.
  std::optional<dashboard::Dashboard> dashboard;
  if (!options.serve.empty()) {
    std::string error;
    const std::optional<dashboard::ServeAddress> where =
        dashboard::ParseServeAddress(options.serve, error);
    // Made before `where` is tested, but started only with a valid address. `error` then holds the
    // words of whichever step failed, the parsing or the start.
    dashboard.emplace(std::filesystem::current_path());
    if (!where || !dashboard->Start(*where, error))
      throw std::runtime_error("no dashboard: " + error);
    // The port is asked of the running dashboard, not taken from the option's text.
    std::fprintf(stderr, "gmecm: serving the dashboard at %s\n",
                 dashboard::UrlOf(*where, dashboard->Port()).c_str());
  }
  // From here on, declaration order is lifetime order: each object is handed ones declared above
  // it, and destruction runs backwards, so the program goes before the speaker, keyboard,
  // terminal, screen and clock.
  os::SystemClock clock;
  // A log to replay is read before the terminal is taken, so that one that cannot be
  // replayed is said on stderr.
  std::unique_ptr<link::ReplaySource> replay;
  if (!options.replay.empty()) {
    std::string error;
    replay = link::ReplaySource::Open(options.replay, options.replay_speed, clock, error);
    if (!replay) throw std::runtime_error("--replay: " + error);
  }
  video::TextScreen screen;
  terminal::TerminalOptions terminal_options;
  terminal_options.graphics = options.graphics;
  terminal::Terminal terminal(screen, clock, terminal_options);
  keys::Keyboard keyboard(terminal);
  // The speaker is given the terminal's address for its bell, so the terminal must outlive it.
  const std::unique_ptr<peripherals::Speaker> speaker =
      peripherals::MakeSpeaker(options.sound, &terminal::Terminal::RingBell, &terminal, clock);
  shell::Program program(screen, keyboard, clock, *speaker, std::filesystem::current_path());
  // The terminal reports clicks (xterm's SGR form or tmux's X10 form).
  shell::ApplyOptions(program, options, true);
  program.link.ComDevices = options.com_ports;
  // Null when --replay was not given, which the program takes as a run without a replay.
  program.replay = std::move(replay);
  if (dashboard)
    program.AfterExchange = [&dashboard](const link::CycleContext& ctx) {
      // The callback holds a reference to the local `dashboard`. That stays valid because
      // `dashboard` is declared before `program` and so is destroyed after it.
      dashboard->Publish(ctx);
    };
  // The plotter's graphics screen, shown while it is up; taken back before the program
  // that holds it goes.
  terminal.ShowGraphics(&program.graphics);
  // Declared after `program`, so its destructor runs first, on a normal return and when an
  // exception unwinds Run alike. Without it the terminal would still point at a destroyed graphics
  // screen.
  struct GraphicsTakenBack {
    terminal::Terminal& terminal;
    ~GraphicsTakenBack() { terminal.ShowGraphics(nullptr); }
  } taken_back{terminal};
  return shell::RunProgram(program);
}

// `gmecm log ...`: the data log without a terminal.
int LogCommand(const std::vector<std::string>& args) {
  // Mistakes in the arguments, help and failures each get their own exit path; an exception from
  // the run becomes a message and kLogExitFailed instead of ending the process through terminate.
  std::string error;
  const auto options = gmecm::shell::ParseLogOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "gmecm log: %s\nTry 'gmecm log --help' for more information.\n",
                 gmecm::util::Printable(error).c_str());
    return gmecm::shell::kLogExitUsage;
  }
  if (options->show_help) {
    std::fputs(gmecm::shell::LogHelpText().c_str(), stdout);
    return 0;
  }
  // Comes after parsing, so the options are read while the C library is still in its initial "C"
  // locale.
  std::setlocale(LC_ALL, "");
  gmecm::os::InstallSignalHandlers();
  try {
    return gmecm::shell::RunHeadlessLog(*options, stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmecm log: %s\n", gmecm::util::Printable(e.what()).c_str());
    return gmecm::shell::kLogExitFailed;
  }
}

// Follows the same steps as LogCommand, but the run's output goes to stdout.
int DoctorCommand(const std::vector<std::string>& args) {
  std::string error;
  const auto options = gmecm::shell::ParseDoctorOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "gmecm doctor: %s\nTry 'gmecm doctor --help'.\n",
                 gmecm::util::Printable(error).c_str());
    return gmecm::shell::kDoctorExitUsage;
  }
  if (options->show_help) {
    std::fputs(gmecm::shell::DoctorHelpText().c_str(), stdout);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  gmecm::os::InstallSignalHandlers();
  try {
    return gmecm::shell::RunDoctorCommand(*options, stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmecm doctor: %s\n", gmecm::util::Printable(e.what()).c_str());
    return gmecm::shell::kDoctorExitFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A command word counts only as the first argument, and what follows it is passed on without it:
  // "gmecm plot a.csv" gives RunPlot just "a.csv". The argc test comes first because argv[1] is
  // null when there are no arguments.
  if (argc > 1 && std::string(argv[1]) == "log")
    return LogCommand(std::vector<std::string>(argv + 2, argv + argc));
  if (argc > 1 && std::string(argv[1]) == "doctor")
    return DoctorCommand(std::vector<std::string>(argv + 2, argv + argc));
  if (argc > 1 && std::string(argv[1]) == "export") {
    // current_path() is called inside the try because it can throw too, for instance when the
    // current folder has been removed.
    try {
      return gmecm::shell::RunExport(std::vector<std::string>(argv + 2, argv + argc),
                                     std::filesystem::current_path(), stdout, stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gmecm export: %s\n", gmecm::util::Printable(e.what()).c_str());
      return 1;
    }
  }
  if (argc > 1 && std::string(argv[1]) == "cells") {
    try {
      return gmecm::shell::RunCells(std::vector<std::string>(argv + 2, argv + argc),
                                    std::filesystem::current_path(), stdout, stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gmecm cells: %s\n", gmecm::util::Printable(e.what()).c_str());
      return gmecm::shell::kCellsExitFailed;
    }
  }
  // Runs without the setlocale and InstallSignalHandlers calls made further down for the
  // full-screen program.
  if (argc > 1 && std::string(argv[1]) == "plot") {
    try {
      return gmecm::shell::RunPlot(std::vector<std::string>(argv + 2, argv + argc),
                                   std::filesystem::current_path(), stdout, stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gmecm plot: %s\n", gmecm::util::Printable(e.what()).c_str());
      return gmecm::shell::kPlotExitFailed;
    }
  }
  // No command word matched, so argv[1] is itself an option and is parsed with the rest.
  std::string error;
  const auto options =
      gmecm::shell::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "gmecm: %s\nTry 'gmecm --help' for more information.\n",
                 gmecm::util::Printable(error).c_str());
    return 2;
  }
  // Help wins when both help and version are asked for; both are answered before the terminal is
  // touched.
  if (options->show_help) {
    std::fputs(gmecm::shell::HelpText().c_str(), stdout);
    return 0;
  }
  if (options->show_version) {
    std::fputs(gmecm::shell::VersionText().c_str(), stdout);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  gmecm::os::InstallSignalHandlers();
  std::string problems;
  // Run's locals are gone by the time it returns or its exception is caught, so the words below
  // are printed on a terminal already given back.
  try {
    problems = Run(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmecm: %s\n", gmecm::util::Printable(e.what()).c_str());
    return 1;
  }
  // AddProblems joins its lines with CR, as the message boxes expect. For stderr "a\rb" becomes
  // "a\nb", and the Printable call below is told to let the newline through.
  for (char& c : problems) {
    if (c == '\r') c = '\n';
  }
  if (!problems.empty())
    std::fprintf(stderr, "gmecm: %s\n", gmecm::util::Printable(problems, "\n").c_str());
  // Kept last, after the problems are printed, because the raised signal may end the process here.
  // The return below serves a run that ended without one.
  gmecm::os::ReraiseQuitSignal();
  return 0;
}
