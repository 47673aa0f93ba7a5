/*
 * Runs each live page on an acquisition cycle wired from the program just before the page starts
 * and dropped when it returns. What must outlast a page, such as the counters, cells and pass
 * state, stays in the program and is passed by reference.
 */
#include "shell/live_pages.hpp"

#include "pages/bit_status_page.hpp"
#include "pages/cell_page.hpp"
#include "pages/pass_page.hpp"
#include "pages/raw_byte_page.hpp"
#include "pages/summary_page.hpp"
#include "pages/trouble_code_page.hpp"
#include "shell/cycle_wiring.hpp"

namespace gmecm::shell {
namespace {

// A live page with the page counters, on a cycle wired for it.
template <void (*Page)(link::CycleContext&, pages::PageCounters&)>
void RunWithCounters(Program& program) {
  // Declared before the page call because the page uses its cycle until it returns.
  CycleWiring wiring(program);
  Page(wiring.cycle, program.page_counters);
}

}  // namespace

void RunRawBytePage(Program& program) {
  RunWithCounters<pages::RawBytePage>(program);
}

void RunBitStatusPage(Program& program) {
  RunWithCounters<pages::BitStatusPage>(program);
}

void RunCellPage(Program& program) {
  CycleWiring wiring(program);
  pages::CellPage(wiring.cycle, program.cells);
}

void RunSummaryPage(Program& program) {
  RunWithCounters<pages::SummaryPage>(program);
}

void RunPassPage(Program& program) {
  CycleWiring wiring(program);
  pages::PassPage(wiring.cycle, program.pass);
}

void RunTroubleCodePage(Program& program) {
  CycleWiring wiring(program);
  pages::TroubleCodePage(wiring.cycle);
}

}  // namespace gmecm::shell
