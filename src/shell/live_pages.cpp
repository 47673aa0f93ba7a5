#include "shell/live_pages.hpp"

#include "pages/bit_status_page.hpp"
#include "pages/pass_page.hpp"
#include "pages/raw_byte_page.hpp"
#include "pages/summary_page.hpp"
#include "shell/cycle_wiring.hpp"

namespace gmecm::shell {

void RunRawBytePage(Program& program) {
  CycleWiring wiring(program);
  pages::RawBytePage(wiring.cycle, program.page_counters);
}

void RunBitStatusPage(Program& program) {
  CycleWiring wiring(program);
  pages::BitStatusPage(wiring.cycle, program.page_counters);
}

void RunSummaryPage(Program& program) {
  CycleWiring wiring(program);
  pages::SummaryPage(wiring.cycle, program.page_counters);
}

void RunPassPage(Program& program) {
  CycleWiring wiring(program);
  pages::PassPage(wiring.cycle, program.pass);
}

}  // namespace gmecm::shell
