#pragma once
// The shell's fixed texts for its boxes, in one place so that the tests measure the very
// words the screens show against what a box holds.

#include <string_view>

namespace gmecm::shell {

// Start-up, while no settings are stored.
inline constexpr std::string_view kNoSettingsText =
    "Default file is empty and must be filled first.";

// The main menu's help choice.
inline constexpr std::string_view kMenuHelpText =
    "Choose one of the menu options. When you have\rchosen an option, you can toggle "
    "between\rthe screens by using the keys 1 to 7";

// The exit screen, which stands for 20 seconds.
inline constexpr std::string_view kExitText =
    "Check the website for program updates and nifty hardware stuff:\r"
    "https://github.com/gmecm/gmecm\r"
    "\r"
    " Thanks for using the program. \r"
    "\r"
    "  Until next time, have fun!!";

// The settings page: a save that went through, and F2's question and its answer.
inline constexpr std::string_view kDefaultsUpdatedText = "Defaults Updated!";
inline constexpr std::string_view kDeleteFilesQuestion =
    "Delete all existing data files ?    [Y/N]";
inline constexpr std::string_view kFilesDeletedText = "Files are deleted.";

}  // namespace gmecm::shell
