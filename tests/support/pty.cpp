/*
 * Starts a program on the slave side of a new pseudo-terminal and drives it from the master side.
 * The constructor opens the pair and forks; from then on Pump is what reads the master, appending
 * to output_, and the waiting methods are loops around it, so a program with much to say does not
 * block on a full terminal while a test waits. An end seen by Running is kept in status_, which
 * tells the destructor that nothing is left to kill.
 */
#include "support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/steady_time.hpp"
#include "support/test_label.hpp"

extern char** environ;

namespace gmecm::test {
namespace {

std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& entry : overrides) {
    // The '=' stays in the name, so "TERM=" matches TERM=xterm but not TERMINFO=/x. Inherited
    // entries go first, or the program could find the old value ahead of the new one.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    // "NAME=" alone removes the variable.
    if (entry.size() > name.size()) env.push_back(entry);
  }
  return env;
}

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged until
// execve, which also needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int BytesQueued(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

PtyProcess::PtyProcess(std::vector<std::string> argv, PtyOptions options) {
  RequireLabel("runs a program on a pseudo-terminal", {"e2e", "terminal"});
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // The program keeps only the copies made by dup2, which do not inherit this flag. If it held the
  // master too, closing ours would not hang up its terminal.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Read before the fork, while the program cannot have changed anything yet.
  tcgetattr(slave_, &initial_);

  // Everything the child needs is prepared before fork: only exec-safe calls after it.
  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> envp = Pointers(env);
  std::vector<char*> args = Pointers(argv);
  const std::string directory = options.working_directory;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one with TIOCSCTTY, so the new session
    // comes first.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    // The blocked mask and ignored signals survive execve; without this reset the program would
    // inherit those of the test runner.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Exit code 126 means the directory could not be entered, 127 that execve failed. _exit skips
    // the exit handlers and stdio buffers copied from the test. execve does not search PATH, so
    // argv[0] must be a path.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

PtyProcess::~PtyProcess() {
  // Once status_ is set the process has been reaped and its pid may belong to another, so it must
  // not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal takes no more for now; reading the output lets a program that is stuck
      // writing get back to its input.
      Pump(10);
    } else {
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    }
  }
}

void PtyProcess::Signal(int sig) {
  kill(pid_, sig);
}

void PtyProcess::HangUp() {
  if (master_ >= 0) close(master_);
  // The -1 keeps the destructor from closing the descriptor again and turns Pump into a plain
  // sleep.
  master_ = -1;
}

void PtyProcess::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::Pump(int wait_ms) {
  if (master_ < 0) {
    // Sleeping here keeps the loops of WaitFor and WaitExit from spinning after a hang-up.
    if (wait_ms > 0) poll(nullptr, 0, wait_ms);
    return;
  }
  pollfd fd{master_, POLLIN, 0};
  int timeout = wait_ms;
  char buffer[4096];
  while (poll(&fd, 1, timeout) > 0 && (fd.revents & POLLIN) != 0) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
    read_ends_.push_back(output_.size());
    // Only the first round waits; later ones take what is already queued.
    timeout = 0;
  }
}

bool PtyProcess::WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms) {
  const std::int64_t end = SteadyMs() + timeout_ms;
  for (;;) {
    // Checked before the deadline, so output that is already there counts even with a timeout of
    // 0. Each Pump waits at most 50 ms for its first byte.
    if (done(output_)) return true;
    const std::int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(std::min<std::int64_t>(left, 50)));
  }
}

bool PtyProcess::WaitForOutput(std::string_view text, std::size_t from, int timeout_ms) {
  return WaitFor(
      [&](const std::string& output) {
        // The size check matters for an empty `text`: it is found only once something has come
        // after `from`.
        return output.size() > from && output.find(text, from) != std::string::npos;
      },
      timeout_ms);
}

bool PtyProcess::Running() {
  if (status_) return false;
  int status = 0;
  // waitpid gives 0 while the program runs and its pid only once, so the status is saved for later
  // calls.
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

std::optional<int> PtyProcess::WaitExit(int timeout_ms) {
  const std::int64_t end = SteadyMs() + timeout_ms;
  while (Running()) {
    if (SteadyMs() >= end) return std::nullopt;
    Pump(20);
  }
  // Collects what the program wrote between the last Pump and its end.
  Pump(0);
  return status_;
}

termios PtyProcess::SlaveTermios() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

std::string SttyText(const termios& settings) {
  char text[64];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", settings.c_iflag, settings.c_oflag,
                settings.c_cflag, settings.c_lflag);
  std::string result = text;
  // With all control characters included, two texts differ even when only one key, such as erase,
  // was changed.
  for (std::size_t i = 0; i < NCCS; ++i) {
    std::snprintf(text, sizeof text, ":%x", settings.c_cc[i]);
    result += text;
  }
  std::snprintf(text, sizeof text, " speed %u/%u", cfgetispeed(&settings), cfgetospeed(&settings));
  return result + text;
}

// On Linux a raw status of 256 gives "exit 1", and 15 gives "signal 15 (Terminated)".
std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "status " + std::to_string(status);
}

}  // namespace gmecm::test
