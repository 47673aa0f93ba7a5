#pragma once
// Start-up: constants, colours, the splash screen with its countdown while the settings
// and the form file are read, and the settings check.

#include "shell/program.hpp"

namespace gmecm::shell {

// Sets the values fixed at start-up.
void SetConstants(Program& program);

// Draws the splash screen on the whole screen in the program's colours.
void DrawSplashScreen(Program& program);

// Shows the seconds left at row 23 column 42 until `deadline` (seconds since
// midnight) has passed or a key is pressed; the key is consumed. Returns true when a
// key ended it.
bool SplashCountdown(Program& program, float deadline);

// Runs the start-up in its order: cursor off, colour-code lock off, constants, the colour
// file (created with a "File not found !" box when missing), the mouse, the splash screen,
// the settings, form file and disk buffer while it shows, the countdown, and the settings
// editor for as long as no settings are stored (EcmType 0, decode::NoEcmTypeStored).
void StartUp(Program& program);

}  // namespace gmecm::shell
