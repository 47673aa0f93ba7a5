#pragma once
// Start-up: constants, the splash screen and its countdown.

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

// Runs the start-up in its order; returns when the splash screen has been left.
void StartUp(Program& program);

}  // namespace gmecm::shell
