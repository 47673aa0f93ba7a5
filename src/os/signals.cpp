/*
 * Turns signals into flags that ordinary code polls: a handler sets its flag, then writes a byte
 * to a pipe so that a wait on SignalWakeFd() ends. Crashes and a repeated quit leave that path,
 * run the armed terminal restore and raise the signal again with its default action. The pipe
 * exists only after InstallSignalHandlers, and the restore does nothing until ArmEmergencyRestore
 * has filled its data.
 */
#include "os/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace gmecm::os {
namespace {

// The program's only globals: flags set by the handlers and the data the handlers need.
volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_quit_signal = 0;
volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_mark = 0;
volatile std::sig_atomic_t g_armed = 0;
volatile std::sig_atomic_t g_restored = 0;
int g_wake_read = -1;
int g_wake_write = -1;
bool g_installed = false;

// Fixed storage, so that a handler can use it without allocating.
struct RestoreData {
  int termios_fd = -1;
  int output_fd = -1;
  termios original{};
  char reset[256] = {};
  std::size_t reset_length = 0;
};
RestoreData g_restore;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// errno is put back because a handler may interrupt code that is about to read it. When the pipe
// is full the write fails at once, which loses nothing: the bytes already there keep it readable.
void Wake() {
  if (g_wake_write < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_wake_write, &byte, 1);
  errno = saved;
}

void SetDefaultAndRaise(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A signal is blocked while its own handler runs; without this, raise would leave it pending
  // until the handler returned.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnQuit(int sig) {
  // Only g_quit is tested, so one SIGINT after RequestQuit() also ends the process at once. A
  // later SIGHUP merely replaces the recorded signal: SIGINT then SIGHUP makes PendingSignal()
  // return SIGHUP.
  if (g_quit != 0 && sig != SIGHUP) {
    // Asked again while the loops have not finished: do not wait for them.
    EmergencyRestore();
    SetDefaultAndRaise(sig);
    return;
  }
  g_quit_signal = sig;
  g_quit = 1;
  Wake();
}

void OnCrash(int sig) {
  EmergencyRestore();
  SetDefaultAndRaise(sig);
}

void OnResize(int) {
  g_resize = 1;
  Wake();
}

void OnSuspend(int) {
  g_suspend = 1;
  Wake();
}

void OnMark(int) {
  g_mark = 1;
  Wake();
}

void OnContinue(int) {
  g_continued = 1;
  Wake();
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Blocks other signals during a handler, so that handlers do not interrupt one another.
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  // A signal landing between the test and this store merges with the one being taken.
  flag = 0;
  return true;
}

}  // namespace

void InstallSignalHandlers() {
  if (g_installed) return;
  g_installed = true;
  int fds[2];
  // If this fails both ends stay -1: flags still work, but no wait is woken. Non-blocking mode
  // also lets DrainSignalWake stop at an empty pipe.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = fds[0];
    g_wake_write = fds[1];
  }
  for (int sig : kQuitSignals) Install(sig, OnQuit, SA_RESTART);
  // SA_RESETHAND restores the default action on entry, so a second fault of the same kind does not
  // run OnCrash again.
  for (int sig : kCrashSignals) Install(sig, OnCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGTSTP, OnSuspend, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGUSR1, OnMark, SA_RESTART);
}

bool QuitRequested() {
  return g_quit != 0;
}
int PendingSignal() {
  return g_quit != 0 ? static_cast<int>(g_quit_signal) : 0;
}

// Records no signal, so after this alone ReraiseQuitSignal() returns.
void RequestQuit() {
  g_quit = 1;
  Wake();
}

void ClearQuitRequest() {
  g_quit = 0;
  g_quit_signal = 0;
}

void ReraiseQuitSignal() {
  const int sig = PendingSignal();
  if (sig != 0) SetDefaultAndRaise(sig);
}

int SignalWakeFd() {
  return g_wake_read;
}

void DrainSignalWake() {
  if (g_wake_read < 0) return;
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
}

bool TakeResizeRequest() {
  return TakeFlag(g_resize);
}
bool TakeSuspendRequest() {
  return TakeFlag(g_suspend);
}
bool TakeContinued() {
  return TakeFlag(g_continued);
}

bool TakeMarkRequest() {
  return TakeFlag(g_mark);
}

void RequestSuspend() {
  g_suspend = 1;
  Wake();
}

void StopProcess() {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // With OnSuspend still in place, the raise below would only set g_suspend again instead of
  // stopping the process.
  sigaction(SIGTSTP, &action, &previous);
  sigset_t set;
  sigset_t old_mask;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, &old_mask);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
}

void ArmEmergencyRestore(int termios_fd, const termios& original, int output_fd,
                         std::string_view reset) {
  // Disarmed while the data changes, so a signal halfway through restores nothing rather than a
  // mixture. The fences keep the compiler from moving the stores across the flag.
  g_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.termios_fd = termios_fd;
  g_restore.output_fd = output_fd;
  g_restore.original = original;
  g_restore.reset_length = std::min(reset.size(), sizeof g_restore.reset);
  std::memcpy(g_restore.reset, reset.data(), g_restore.reset_length);
  g_restored = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_armed = 1;
}

void DisarmEmergencyRestore() {
  g_armed = 0;
}

void EmergencyRestore() {
  if (g_armed == 0 || g_restored != 0) return;
  // Set before the work, so that a crash during the restore does not start it over.
  g_restored = 1;
  const int saved = errno;
  std::size_t done = 0;
  // A short write continues where it stopped: 12 of 20 bytes taken leaves 8 for the next pass.
  // Errors other than EINTR end the loop, so that the terminal mode is still put back.
  while (done < g_restore.reset_length) {
    const ssize_t n =
        write(g_restore.output_fd, g_restore.reset + done, g_restore.reset_length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  tcsetattr(g_restore.termios_fd, TCSANOW, &g_restore.original);
  errno = saved;
}

}  // namespace gmecm::os
