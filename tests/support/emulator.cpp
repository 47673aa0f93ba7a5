/*
 * Forks and execs the program named at build time and talks to it through two pipes. Standard
 * output carries lines that ReadLine takes one at a time, keeping the rest in a buffer; standard
 * error is drained without blocking into a text that only grows. Requests, RequestCount and
 * WaitForLogLine all search that whole text again on each call, so nothing already logged is lost
 * between calls. DumpDrive stands apart: it runs the same program once through a shell and parses
 * what it prints.
 */
#include "support/emulator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/steady_time.hpp"
#include "support/test_label.hpp"

namespace gmecm::test {

namespace {

#ifdef GMECM_EMULATOR
constexpr const char* kEmulatorPath = GMECM_EMULATOR;
#else
constexpr const char* kEmulatorPath = "";
#endif

}  // namespace

bool HaveEmulator() {
  return kEmulatorPath[0] != '\0';
}

Emulator::Emulator(const std::vector<std::string>& args) {
  RequireLabel("starts the virtual ECM", {"link", "e2e", "terminal"});
  if (!HaveEmulator()) throw std::runtime_error("the emulator was not built");
  // Close-on-exec keeps the pipe ends out of other programs the test starts. In the child, dup2
  // makes copies 1 and 2 without that flag, so exactly those survive the exec.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> argv = {kEmulatorPath};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers lead into the strings of argv, so argv must not change from here until execv. The
  // null at the end is what execv needs to find the end of the list.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Never outlive a test binary that dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal would never come. A changed
    // parent id shows that case, so the child leaves at once.
    if (getppid() != parent) _exit(127);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  // The parent must give up its copies of the write ends; while it held one, a read would never
  // see the end of output after the child has gone.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // Only stderr is made non-blocking, because ErrorOutput reads until nothing is left. ReadLine
  // polls before each read of stdout instead.
  fcntl(err_, F_SETFL, O_NONBLOCK);
  path_ = ReadLine(5000);
}

Emulator::~Emulator() {
  if (pid_ > 0) {
    // The wait comes after the signal and blocks until the child has ended, so no zombie stays
    // behind.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

std::string Emulator::ReadLine(int timeout_ms) {
  // A fixed end time, so output that arrives in small pieces cannot stretch the timeout. An empty
  // result means timeout, end of output, a read error or an empty line.
  const std::int64_t end = SteadyMs() + timeout_ms;
  for (;;) {
    const std::size_t eol = out_buffer_.find('\n');
    if (eol != std::string::npos) {
      std::string line = out_buffer_.substr(0, eol);
      out_buffer_.erase(0, eol + 1);
      return line;
    }
    const std::int64_t left = end - SteadyMs();
    if (left <= 0) return {};
    pollfd p{out_, POLLIN, 0};
    // A poll that times out or is interrupted goes round again, and the check of the time left
    // decides whether to stop.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return {};
    out_buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string Emulator::NextPath(int timeout_ms) {
  return ReadLine(timeout_ms);
}

// Reads until the pipe is empty or closed and returns everything since the start, not just the new
// part.
std::string Emulator::ErrorOutput() {
  char buf[4096];
  ssize_t n;
  while ((n = read(err_, buf, sizeof buf)) > 0) err_text_.append(buf, static_cast<std::size_t>(n));
  return err_text_;
}

std::vector<std::string> Emulator::Requests() {
  constexpr std::string_view kRequest = "request: ";
  const std::string log = ErrorOutput();
  std::vector<std::string> requests;
  for (std::size_t line = 0; line < log.size();) {
    const std::size_t end = log.find('\n', line);
    // The unfinished line stays in err_text_, so a later call returns it whole.
    if (end == std::string::npos) break;  // a line still being written
    const std::string_view text(log.data() + line, end - line);
    if (text.starts_with(kRequest)) requests.emplace_back(text.substr(kRequest.size()));
    line = end + 1;
  }
  return requests;
}

int Emulator::RequestCount(std::string_view bytes) {
  int count = 0;
  // The comparison is on text, so `bytes` needs the log's spacing and capitals: "F4 56 0A" counts
  // "F4 56 0A 01", but "F456" does not.
  for (const std::string& request : Requests()) count += request.starts_with(bytes) ? 1 : 0;
  return count;
}

bool Emulator::WaitForLogLine(std::string_view start, int timeout_ms) {
  const std::int64_t end = SteadyMs() + timeout_ms;
  for (;;) {
    const std::string log = ErrorOutput();
    // A hit in the middle of a line does not count, and the search goes on one character later.
    // Lines logged before the call count too, so the answer may come at once.
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
      if (at == 0 || log[at - 1] == '\n') return true;
    const std::int64_t left = end - SteadyMs();
    if (left <= 0) return false;
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & POLLIN) == 0)
      return false;  // it has ended: no line comes any more
  }
}

std::vector<std::vector<std::uint8_t>> DumpDrive(const std::vector<std::string>& args,
                                                 double seconds) {
  RequireLabel("runs the virtual ECM", {"link", "e2e", "terminal"});
  if (!HaveEmulator()) throw std::runtime_error("the emulator was not built");
  // The single quotes keep an argument with blanks in one piece when the shell splits the command.
  std::string command = "'" + std::string(kEmulatorPath) + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " --dump-drive " + std::to_string(seconds);
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + command);
  std::vector<std::vector<std::uint8_t>> packs;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    double time = 0;
    in >> time;
    std::vector<std::uint8_t> pack;
    // Read as unsigned because extracting into a uint8_t would take a single character instead of
    // a hexadecimal number. The time before it is read while the stream is still decimal.
    unsigned byte = 0;
    while (in >> std::hex >> byte) pack.push_back(static_cast<std::uint8_t>(byte));
    if (pack.size() != 63)
      throw std::runtime_error("a dump line of " + std::to_string(pack.size()) + " bytes");
    packs.push_back(std::move(pack));
  }
  if (::pclose(p) != 0) throw std::runtime_error(command + " failed");
  return packs;
}

}  // namespace gmecm::test
