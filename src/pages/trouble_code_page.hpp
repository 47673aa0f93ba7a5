#pragma once
// Live page 6: the ECM's malfunction codes. The codes the current data pack sets, and those
// seen earlier in the run that are no longer set, each with the time it was first and last
// seen and the number of packs that set it; the ECM type and the PROM ID on top. C clears
// the codes after a Y/N question: on the ECM 730 and the '93 LT1 by ALDL mode 10 (the next
// data pack tells whether they are gone or came back at once), offline the simulated ones;
// the ECM 165 has no such mode, and the page tells how it is done on it. Pressing 6 again
// does nothing; the other page digits, Esc, F1 and F2 end the page as on every live page.
//
// The main menu starts it through shell::RunTroubleCodePage, on a cycle wired from the
// program; the codes of the run are the cycle's (link::CycleState::Codes).

#include <string>
#include <string_view>

#include "decode/code_history.hpp"
#include "decode/ecm_profile.hpp"
#include "decode/state.hpp"
#include "pages/live_page.hpp"
#include "uikit/kit.hpp"

namespace gmecm::pages {

// The rows of the page.
inline constexpr int kCodeHeadRow = 3;   // ECM type and PROM ID
inline constexpr int kCodeCountRow = 4;  // how many codes are set now
inline constexpr int kCodeTitleRow = 6;  // the column titles
inline constexpr int kFirstCodeRow = 7;  // the list
inline constexpr int kLastCodeRow = 22;
inline constexpr int kCodeNoteRow = 23;  // what clearing came to, or the key to clear

inline constexpr std::string_view kClearQuestion = "Clear the ECM's malfunction codes? (Y/N)";
inline constexpr std::string_view kClearHint = "Press C to clear the malfunction codes.";
// C with the ECM 165, which has no mode 10.
inline constexpr std::string_view kHow165 =
    "The ECM 165 has no command that clears its codes.\r"
    "To clear them, switch the ignition off and take out\r"
    "the ECM fuse (or disconnect the battery) for 30 seconds.";

// Rows 3 to 23 of the page for ECM `ecm`, the good data pack `bytes` (its PROM ID; nullptr
// before the first: none shown) and the codes of the run; `note` on row 23. Until a good
// pack of the type was noted, the count row says that none came rather than that no code
// is set. Writes only what changed.
void DrawTroubleCodes(uikit::Kit& kit, const decode::EcmProfile& ecm, const decode::RawPack* bytes,
                      const decode::CodeHistory& history, std::string_view note);

// The count row before any good pack of the ECM type was noted.
inline constexpr std::string_view kNoPackYet = "No data pack yet.";

// The page loop. Returns on "STOP" or another page's digit, handed over in MessageText.
void TroubleCodePage(link::CycleContext& cycle);

}  // namespace gmecm::pages
