#pragma once
// The live pages as the main menu starts them: each runs on a cycle wired from the
// program, with the page counters the program keeps for the whole run.

#include "shell/program.hpp"

namespace gmecm::shell {

void RunRawBytePage(Program& program);      // choice 1
void RunBitStatusPage(Program& program);    // choice 2
void RunCellPage(Program& program);         // choice 3
void RunSummaryPage(Program& program);      // choice 4
void RunPassPage(Program& program);         // choice 5
void RunTroubleCodePage(Program& program);  // choice 6

}  // namespace gmecm::shell
