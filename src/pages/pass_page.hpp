#pragma once
// Live page 5, the speed-and-time pass calculator: a drag-strip timer driven by the vehicle
// speed, with its results (60 ft, 0-60 mph, 1/8 and 1/4 mile) appended to the pass log on S.
//
// The page is a loop on the acquisition cycle. Once per UpdateTime it takes a calculation
// step: it draws the help lines, the trigger and the results, takes the new speed (value 67,
// or the simulated car offline) and feeds the PassCalculator. The keys it handles itself,
// on every turn: space resets the pass, X deletes the pass log, S saves the results once a
// 60 ft time exists. Only cells that change are written, and between turns the loop sleeps
// until a key, a serial byte, the next paced cycle or the next calculation step.

#include <string_view>

#include "link/acquisition_cycle.hpp"
#include "pages/pass_calculator.hpp"

namespace gmecm::pages {

// Row 5, column 5 while the results can be saved; the row is blanked over this width
// otherwise.
inline constexpr int kSavePromptWidth = 43;
inline constexpr std::string_view kSavePrompt = "press 'S' to save this pass to 'passes.csv'";
static_assert(kSavePrompt.size() <= kSavePromptWidth);

// Runs the page until PageCommand holds "STOP" or a page digit 1..6, which it leaves in
// MessageText for the main loop (PageCommand is emptied). `pass` is the program's pass in
// progress: kept from one visit to the next, while the results start empty on each entry.
// The pass log "passes.csv" lives in ctx.kit.work_dir.
void PassPage(link::CycleContext& ctx, PassState& pass);

}  // namespace gmecm::pages
