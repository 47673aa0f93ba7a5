#pragma once
// A minimal run of the real terminal: a few lines of text in colour, then a wait for a
// key, a click or a quit request. Stands in for the start-up until the splash screen
// and main menu take over.

namespace gmecm::shell {

// Returns the exit status. Throws std::runtime_error when the terminal cannot start.
int RunTerminalSession();

}  // namespace gmecm::shell
