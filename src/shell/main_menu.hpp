#pragma once
// The main menu and its page loop, and the small screens of the shell: the reserved page
// and the exit screen.

#include <array>

#include "shell/cycle_wiring.hpp"
#include "shell/live_pages.hpp"
#include "shell/program.hpp"

namespace gmecm::shell {

// A screen the main menu starts.
using Screen = void (*)(Program&);

// The main menu's results.
inline constexpr int kSeparatorChoice = 9;
inline constexpr int kExitChoice = 10;  // "9 = Exit program"
inline constexpr int kEscChoice = 11;
inline constexpr int kHelpChoice = 12;  // F1

// What each menu choice starts, and the link-test screen that comes first in ECM mode.
// A nullptr entry (the separator's) starts nothing: its choice returns to the menu at once.
struct MenuScreens {
  // Runs before choices 1, 2 and 4-7 in ECM mode (EcmMode 0); the page starts only when
  // it leaves link.LinkVerified at 1. Without it the page starts directly.
  Screen LinkTestScreen = nullptr;
  // Index = menu choice 1..11; index 0 is unused.
  std::array<Screen, 12> ByChoice{};
};

// Closes the program's files, thanks the user for 20 seconds or until a key, and leaves
// the screen cleared in 7 on 0; the main menu then ends.
void ExitScreen(Program& program);
void SettingsMenu(Program& program);  // shell/settings_editor.cpp

// The program's screens by menu choice. Each takes the program; the live pages
// (shell/live_pages) and the link screens (shell/cycle_wiring) wire the acquisition cycle
// from it and hand the page its pieces.
inline constexpr MenuScreens kMenuScreens = {
    .LinkTestScreen = &RunLinkTestScreen,
    .ByChoice =
        {
            nullptr,
            &RunRawBytePage,      // 1
            &RunBitStatusPage,    // 2
            &RunCellPage,         // 3
            &RunSummaryPage,      // 4
            &RunPassPage,         // 5
            &RunTroubleCodePage,  // 6
            &RunMemoryDumpPage,   // 7
            &SettingsMenu,        // 8
            nullptr,              // 9 the separator starts nothing
            &ExitScreen,          // 10, key 9
            &ExitScreen,          // 11, Esc
        },
};

// Shows the main menu, runs the choices and the pages they hand over to, until the exit
// screen has run. Each time the menu is shown a running log is stopped (its buffered
// records written out) and the disk buffer is allocated again for DiskBufferSize.
void MainMenu(Program& program, const MenuScreens& screens = kMenuScreens);

// The page loop for one menu choice: runs it (after the link-test screen where it needs
// one) and then every page that a page hands over to through MessageText ("1".."6"),
// without the menu in between; then lets the line's other modules talk again
// (link::ReleaseBus). Returns true when the program is to end.
bool PageLoop(Program& program, int choice, const MenuScreens& screens = kMenuScreens);

}  // namespace gmecm::shell
