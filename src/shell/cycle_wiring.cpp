/*
 * Binds the program's separate states into one acquisition context and runs the link test and the
 * memory dump on it. Each runner keeps its wiring on the stack until its screen returns, because
 * the hooks point into it.
 */
#include "shell/cycle_wiring.hpp"

#include "link/memory_dump.hpp"
#include "plotter/plotter.hpp"
#include "shell/link_test_screen.hpp"
#include "shell/load_forms.hpp"

namespace gmecm::shell {

// The key poll reads the cycle member only when it is called, so exchange can be built before
// cycle.
CycleWiring::CycleWiring(Program& program)
    : log(LogContextOf(program)),
      exchange{program.kit, program.settings, program.link, program.decode.ValueTable,
               [this] { link::PollKeysInExchange(cycle); }},
      cycle(program.kit, program.settings,
            {program.pages.PageCommand, program.pages.CurrentPage, program.pages.CycleTime,
             program.pages.PaceClock, program.pages.PlotterActive},
            program.cycle, program.decode, program.forms, program.log, log, exchange) {
  cycle.horsepower = {program.constants.HorsepowerTopSpeed, program.constants.DrivelineEfficiency};
  cycle.LoadFormsAndOpenLog = [&program, this] { return shell::LoadFormsAndOpenLog(program, log); };
  cycle.Plotter = [&program, this] { plotter::PlotLog(cycle, program.graphics); };
  cycle.source = program.replay.get();
  cycle.AfterExchange = [&program, this] {
    // The program's hook is looked up at each call, so one set after this constructor still runs.
    if (program.AfterExchange) program.AfterExchange(cycle);
  };
}

void RunLinkTestScreen(Program& program) {
  CycleWiring wiring(program);
  LinkTestScreen(wiring.cycle, program.constants.MaxLinkAttempts);
}

void RunMemoryDumpPage(Program& program) {
  CycleWiring wiring(program);
  link::MemoryDumpPage(wiring.cycle);
}

}  // namespace gmecm::shell
