#pragma once
// The colour editor: a sample of every kind of box the kit draws, in the colours of
// kit.KitColours, under a menu that steps one colour role at a time.

#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// The editor's list line of role 1-15 (A-O) without its value; empty for other numbers.
std::string_view ColourRoleText(int role);

// What stands at row 3 column 76 for the current drive. Linux has one tree and no drive
// letters, so the root of that tree stands for the drive: "/:".
inline constexpr std::string_view kCurrentDriveText = "/:";

// Runs the editor on the whole screen. Letters A-O step their role (A-G through 0-7, H-O
// through 0-15), P loads the black-and-white scheme; after each the samples are drawn
// again. "Q" writes kit.KitColours to the colour file and returns true; F1 returns false
// without writing, leaving kit.KitColours as edited (the caller reads the file back).
bool EditColours(Kit& kit);

}  // namespace gmecm::uikit
