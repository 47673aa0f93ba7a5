#pragma once
// What the live pages share: the counters that live for the whole run, and the frame of a
// page loop on the acquisition cycle.
//
// Every live page is the same loop:
//
//   EnterPage(cycle, n);                  // whole screen, cleared, banner and log status
//   for (;;) {
//     link::AcquisitionCycle(cycle);
//     if (PageEnds(cycle.page.PageCommand)) break;   // "STOP" (Esc, F1, F2) or a page digit 1..6
//     ... draw what changed ...
//     link::WaitForNextTurn(cycle);       // sleeps until a key, a byte or the next cycle
//   }
//   HandBack(cycle);                      // PageCommand into MessageText, then emptied
//
// The main menu's page loop reads MessageText: a page digit starts that page at once, and
// "STOP" shows the menu again.

#include <string_view>

#include "link/acquisition_cycle.hpp"
#include "link/page_command.hpp"

namespace gmecm::pages {

// Live page numbers, as the main menu numbers them.
inline constexpr float kRawBytePage = 1;
inline constexpr float kBitStatusPage = 2;
inline constexpr float kSummaryPage = 4;
inline constexpr float kTroubleCodePage = 6;

// State of the live pages that outlives them; the program holds one for the whole run.
struct PageCounters {
  // The raw byte page's subpage: 0 (bytes 1..21), 1 (22..42) or 2 (43..63).
  float RawSubpage = 0;
  // The bit status page's subpage: 0 up to the last bit subpage of the ECM type.
  float BitSubpage = 0;
  // The summary page's rate window: its start (seconds since midnight, 0 while unset) and
  // the data rate it last measured, in packs per second.
  float RateWindowStart = 0;
  float DataRate = 0;
};

// The start of every live page: the whole screen as the viewport, cleared in colour table
// entries 10 on 1, CurrentPage set to `page`, and the banner and log status drawn.
void EnterPage(link::CycleContext& cycle, float page);

// True when PageCommand ends the page: "STOP", or a page number 1..6.
bool PageEnds(const link::PageCommand& command);

// Row 24 of the raw byte and bit status pages while the values stand for a pack whose
// bytes nobody has (a Brief log replayed, decode::PackBytesUnknown): `what` ("raw bytes",
// "status bits") is not in the log. Nothing otherwise (row 24 is the checksum line's).
void DrawNotInLog(link::CycleContext& cycle, std::string_view what);

// The end of every page that runs the cycle: PageCommand goes to MessageText for the main
// menu's page loop, and is emptied.
void HandBack(link::CycleContext& cycle);

}  // namespace gmecm::pages
