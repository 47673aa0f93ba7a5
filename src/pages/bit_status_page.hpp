#pragma once
// Live page 2: the status bytes of the data pack bit by bit, four status bytes to a
// subpage: 4s+1 top left, 4s+2 bottom left, 4s+3 top right, 4s+4 bottom right. Pressing 2
// again ends the page with "2" and moves to the next subpage; the main menu starts the page
// afresh on it. The ECM profile says how many subpages and status bytes are shown: the
// ECM 165 shows 15 of its 16 status bytes on four subpages, the ECM 730 20 and the '93 LT1
// 19 on five (its block 20 stays empty).
//
// The main menu starts it through shell::RunBitStatusPage, on a cycle wired from the program and
// the program's page_counters.

#include "decode/bit_table.hpp"
#include "decode/ecm_profile.hpp"
#include "logging/forms.hpp"
#include "pages/live_page.hpp"
#include "uikit/kit.hpp"

namespace gmecm::pages {

// The last bit subpage: the profile's BitSubpages - 1 (3 for the ECM 165, 4 for the
// others); 4 without a profile.
int LastBitSubpage(const decode::EcmProfile* ecm);

// Whether status byte k has a block on the screen: k is one of the profile's
// ShownStatusBytes (not the 16th on the ECM 165, not the 20th on the '93 LT1); none without
// a profile.
bool StatusByteShown(const decode::EcmProfile* ecm, int k);

// Subpage `subpage` (0..last; anything else shows 0): at row 25 column 50 "Subpage 1/4,
// press 2 to switch"; each block a header "##:" and the raw byte name of the status byte in
// bright white on entry 7 (rows 4 and 14, columns 6 and 46), and below it bits 0..7 as
// "# : " in bright white (columns 2 and 42) and the first 32 characters of the bit names.
// `bits` is the bit table while it holds a good pack's bits (decode::HoldsGoodPack); without
// one (nullptr) the bits are blank.
void DrawBitStatus(uikit::Kit& kit, const logging::FormTables& forms, const decode::BitGrid* bits,
                   const decode::EcmProfile* ecm, float subpage);

// The page loop. Returns on "STOP" or a page digit, handed over in MessageText; on "2" the
// bit subpage has moved on by one.
void BitStatusPage(link::CycleContext& cycle, PageCounters& counters);

}  // namespace gmecm::pages
