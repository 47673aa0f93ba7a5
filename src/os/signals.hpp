#pragma once
// Signal bookkeeping. The handlers only set flags, wake the input wait through a pipe,
// or (for crashes) put the terminal back with async-signal-safe calls:
//
// - SIGINT, SIGTERM, SIGHUP, SIGQUIT ask the program to quit: QuitRequested() turns true,
//   the next Keyboard::WaitForInput throws QuitRequest, and the program's run shuts down
//   (writes out the data log); the terminal is restored when it is destroyed.
//   main() then calls ReraiseQuitSignal() so that the parent sees the signal. A second
//   SIGINT, SIGTERM or SIGQUIT while a quit is still pending does not wait for the loops:
//   it restores the terminal at once and ends the process by the signal.
// - SIGSEGV, SIGABRT, SIGBUS, SIGFPE restore the terminal from the data armed by the
//   terminal (termios saved at start and precomputed reset strings), once, then end the
//   process by the same signal with its default action.
// - SIGUSR1 asks for a mark in the running data log (a push button, `systemctl kill -s
//   USR1`): TakeMarkRequest() is true once after it; the wait wakes, nothing else happens.
// - SIGTSTP asks for a suspend, SIGCONT says the process was continued, SIGWINCH that the
//   window changed size; the terminal acts on these between its waits.
//
// Install the handlers before the terminal starts (ncurses installs its own only where
// none exists).

#include <termios.h>

#include <string_view>

namespace gmecm::os {

// Installs the handlers and the wake pipe. Safe to call more than once.
void InstallSignalHandlers();

// Quit requests: from a signal, or from the program itself (Ctrl-C typed in raw mode).
bool QuitRequested();
// The signal that asked to quit, or 0 when none did (or the request came from a key).
int PendingSignal();
void RequestQuit();
// Forgets a pending quit request (a test, or a program that asked the user and stays).
void ClearQuitRequest();
// After the terminal has been restored: when a signal asked to quit, ends the process by
// that signal with its default action. Returns when no signal is pending.
void ReraiseQuitSignal();

// Readable whenever a handled signal arrived; poll it beside the input descriptors.
int SignalWakeFd();
// Empties the wake pipe.
void DrainSignalWake();

// One-shot flags, true once after their signal (or request) arrived.
bool TakeResizeRequest();
bool TakeSuspendRequest();
bool TakeContinued();
// SIGUSR1 arrived (once for any number that came since the last look).
bool TakeMarkRequest();
// Ctrl-Z typed in raw mode.
void RequestSuspend();

// Stops the process as SIGTSTP's default action would (the caller has restored the
// terminal) and returns once it has been continued. Does nothing in an orphaned process
// group, where no job control would continue it.
void StopProcess();

// Emergency restore data, used by the crash handlers and by a repeated quit signal:
// `termios_fd` gets `original` back with tcsetattr, `reset` is written to `output_fd`.
// `reset` is copied (up to 255 bytes).
void ArmEmergencyRestore(int termios_fd, const termios& original, int output_fd,
                         std::string_view reset);
void DisarmEmergencyRestore();
// Runs the armed restore now if it has not run yet. Async-signal-safe.
void EmergencyRestore();

}  // namespace gmecm::os
