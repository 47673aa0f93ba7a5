#pragma once
// The acquisition cycle's context, built from the program: the logging context, the
// exchange's context (whose key poll is the cycle's PollKeys) and the cycle's context over
// them, with the cycle's hooks into the shell: LoadFormsAndOpenLog on that logging context
// and the plotter (plotter::PlotLog on the program's graphics screen). A screen that runs the
// cycle, the key poll, the link-test screen or the memory dump builds one and keeps it while it
// runs, as the live pages do (shell/live_pages.cpp):
//
//   void RunPassPage(Program& program) {
//     CycleWiring wiring(program);
//     pages::PassPage(wiring.cycle, program.pass);
//   }
//
// and loops on wiring.cycle as the reserved page does (shell/main_menu.cpp):
//
//   link::CycleContext& cycle = wiring.cycle;
//   link::ShowStatusLine(cycle);
//   for (;;) {
//     link::AcquisitionCycle(cycle);
//     if (pages::PageEnds(program.pages.PageCommand)) break;
//     ... draw ...
//     link::WaitForNextTurn(cycle);
//   }
//   pages::HandBack(cycle);
//
// The main menu's screens for the link (kMenuScreens): LinkTestScreen is RunLinkTestScreen,
// choice 7 RunMemoryDumpPage.

#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "shell/program.hpp"

namespace gmecm::shell {

struct CycleWiring {
  explicit CycleWiring(Program& program);
  CycleWiring(const CycleWiring&) = delete;
  CycleWiring& operator=(const CycleWiring&) = delete;

  logging::LogContext log;
  link::LinkContext exchange;
  link::CycleContext cycle;
};

// The link-test screen with the program's MaxLinkAttempts.
void RunLinkTestScreen(Program& program);
// The memory dump page (menu choice 7).
void RunMemoryDumpPage(Program& program);

}  // namespace gmecm::shell
