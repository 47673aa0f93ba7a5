#pragma once
// Runs a program on a new pseudo-terminal, as a terminal emulator would: the program gets
// the slave side as its controlling terminal (stdin, stdout, stderr), the test holds the
// master side to read the output and type, and keeps a slave descriptor open to read the
// terminal settings the program leaves behind.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::test {

// How many received bytes wait in the kernel to be read from a terminal descriptor (a
// serial port's, a pseudo-terminal's side); -1 when it cannot say.
int BytesQueued(int fd);

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // "NAME=value" entries set over the test's own environment.
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                  "LC_ALL=", "LINES=", "COLUMNS="};
  std::string working_directory;  // empty: the test's own
};

class PtyProcess {
 public:
  PtyProcess(std::vector<std::string> argv, PtyOptions options = {});
  ~PtyProcess();  // kills the program if it still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }

  // Types bytes at the terminal.
  void Write(std::string_view bytes);
  void Signal(int sig);
  // Closes the master side, as a terminal window that is closed does: the program's
  // terminal hangs up. Nothing can be typed or read afterwards.
  void HangUp();
  // Changes the window size; the kernel sends SIGWINCH to the program.
  void Resize(int rows, int columns);

  // Reads what the program wrote, waiting up to `wait_ms` for the first byte.
  void Pump(int wait_ms = 0);
  // Everything the program wrote so far.
  const std::string& Output() const { return output_; }
  // Where in Output() each read of the terminal ended, in order.
  const std::vector<std::size_t>& ReadEnds() const { return read_ends_; }
  // Reads until `done(Output())` holds or `timeout_ms` passed; returns whether it held.
  bool WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms = 5000);
  // Reads until the output after `from` contains `text`.
  bool WaitForOutput(std::string_view text, std::size_t from = 0, int timeout_ms = 5000);

  // Waits for the program to end, reading its output meanwhile. The wait status, or
  // nothing when it still runs after `timeout_ms`.
  std::optional<int> WaitExit(int timeout_ms = 5000);
  bool Running();

  // The terminal settings as the program sees them now, and as they were before it ran.
  termios SlaveTermios() const;
  const termios& InitialTermios() const { return initial_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
  std::optional<int> status_;
  std::string output_;
  std::vector<std::size_t> read_ends_;
};

// The settings in the form `stty -g` prints, for comparisons that read well.
std::string SttyText(const termios& settings);
// "exit 0", "signal 15 (Terminated)" for a wait status.
std::string StatusText(int status);

}  // namespace gmecm::test
