#pragma once
// Live page 1: the 63 raw bytes of the data pack with their form-file descriptions, 21 to a
// subpage. Pressing 1 again ends the page with "1" and moves to the next subpage (1..21,
// 22..42, 43..63, then 1..21 again); the main menu starts the page afresh on it.
//
// The main menu starts it through shell::RunRawBytePage, on a cycle wired from the program and
// the program's page_counters.

#include "decode/state.hpp"
#include "logging/forms.hpp"
#include "pages/live_page.hpp"
#include "uikit/kit.hpp"

namespace gmecm::pages {

inline constexpr int kRawBytesPerSubpage = 21;
inline constexpr int kRawSubpages = 3;

// Subpage `subpage` (0..2; anything else shows 0): at row 25 column 50 "Subpage 2/3, press
// 1 to switch"; on rows 3..23 one raw byte each, "## = ### : " at column 2 in bright white
// and its description (ValueLabels) at column 13 in entries 10 on 1, cut at column 80.
// The bytes are those of the good pack the values stand for (decode::GoodPackBytes), not
// what a failed reply left in the value table; without one (nullptr) they are blank.
void DrawRawBytes(uikit::Kit& kit, const logging::FormTables& forms, const decode::RawPack* bytes,
                  float subpage);

// The page loop. Returns on "STOP" or a page digit, handed over in MessageText; on "1" the
// raw subpage has moved on by one.
void RawBytePage(link::CycleContext& cycle, PageCounters& counters);

}  // namespace gmecm::pages
