/*
 * Picks one of three routes from the destination's prefix and turns every outcome into a sentence,
 * where an empty one means success. The routes share a single write loop, which needs a
 * non-blocking descriptor to be able to time out and which reports done, stalled or failed. The
 * device and file routes open, write and then close, checking each step. The lp route starts the
 * command first, feeds it the job, closes the pipe to mark the end, collects its error output and
 * finally reaps it; that order matters.
 */
#include "peripherals/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "os/unique_fd.hpp"
#include "util/printable.hpp"

extern char** environ;

namespace gmecm::peripherals {
namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// While alive, a write to a pipe or fifo whose reader has gone fails with EPIPE instead
// of killing the program; a SIGPIPE raised meanwhile is taken away before unblocking.
class SigpipeBlock {
 public:
  // Blocks the signal for the calling thread only and keeps the old mask, so nested or earlier
  // blocking is restored as it was.
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    const timespec zero{0, 0};
    // The zero time-out makes this a poll: it takes a pending SIGPIPE and stops when none is left.
    // Restoring the mask first would deliver that signal, whose default action ends the process.
    while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
};

// The `error` argument of WriteAll is set only with kError; after the other two results it holds
// nothing to report.
enum class WriteResult { kDone, kTimeout, kError };

// Writes all bytes to a non-blocking descriptor, waiting in poll() while it is full.
// Gives up when no byte was taken for `timeout_ms`.
WriteResult WriteAll(int fd, std::string_view bytes, int timeout_ms, int& error) {
  SigpipeBlock no_sigpipe;
  std::size_t done = 0;
  // The time-out restarts with each wait, so it limits a stall and not the whole job: with 10000
  // ms, a printer that takes a few bytes every 9 seconds is never given up. An empty job is done
  // without a write.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      return WriteResult::kError;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready == 0) return WriteResult::kTimeout;
    if (ready < 0 && errno != EINTR) {
      error = errno;
      return WriteResult::kError;
    }
    // When POLLOUT is reported along with an error flag, the loop goes on to write again, which
    // yields the precise errno. Without POLLOUT no write can tell, so a hang-up is reported as
    // EPIPE and the rest as EIO.
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (p.revents & POLLOUT) == 0) {
      error = (p.revents & POLLHUP) != 0 ? EPIPE : EIO;
      return WriteResult::kError;
    }
  }
  return WriteResult::kDone;
}

std::string Seconds(int ms) {
  // Rounds up, so that a short time-out never reads as 0: 1500 ms gives 2, 1 ms gives 1, 10000 ms
  // gives 10.
  return std::to_string((ms + 999) / 1000);
}

std::string PrintToDevice(const std::string& path, std::string_view job, int timeout_ms) {
  const std::string shown = util::Printable(path);
  os::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved at once, because building the message may change errno.
    const int e = errno;
    switch (e) {
      case ENOENT:
        return "There is no printer at " + shown + ".";
      case EACCES:
      case EPERM:
        return "No permission to write to " + shown + " (is the user in the lp group?).";
      case ENXIO:
      case ENODEV:
        return "The printer at " + shown + " is not connected or switched off.";
      case EBUSY:
        return "The printer at " + shown + " is in use by another program.";
      default:
        return "The printer at " + shown + " cannot be opened: " + Reason(e) + ".";
    }
  }
  int error = 0;
  switch (WriteAll(fd.get(), job, timeout_ms, error)) {
    case WriteResult::kTimeout:
      return "The printer at " + shown + " took nothing for " + Seconds(timeout_ms) +
             " seconds (off line, out of paper?).";
    case WriteResult::kError:
      return "Writing to the printer at " + shown + " failed: " + Reason(error) + ".";
    case WriteResult::kDone:
      break;
  }
  // Closed by hand rather than left to the destructor, since an error that shows up only at close
  // must still reach the user.
  if (fd.Close() != 0) return "The printer at " + shown + " failed: " + Reason(errno) + ".";
  return {};
}

std::string PrintToFile(const std::string& path, std::string_view job, int timeout_ms) {
  // A file the program saves: a regular file, new or a screen print file already, never
  // reached through a symbolic link (a device or a queue's pipe is named without "file:").
  const std::string shown = util::Printable(path);
  // (a name in the current folder, unless it is an absolute path)
  os::AppendTarget target;
  target.result = os::CheckNameWithin({}, path);
  // Opened only when the name passed the check; both steps fill the same `result`, so one test
  // below covers either failure.
  if (target.result.ok) target = os::OpenForAppend(path, os::FileKind::kScreenPrint);
  if (!target.result.ok) {
    // (the words after the path: why)
    const std::string& words = target.result.message;
    // Searches from the end, so a path that itself contains ": " is not mistaken for the reason:
    // "a: b: no space" gives "no space".
    const std::size_t colon = words.rfind(": ");
    return "The print file " + shown +
           " cannot be opened: " + (colon == std::string::npos ? words : words.substr(colon + 2)) +
           ".";
  }
  os::UniqueFd fd(target.fd);
  int error = 0;
  switch (WriteAll(fd.get(), job, timeout_ms, error)) {
    case WriteResult::kTimeout:
      return "The print file " + shown + " took nothing for " + Seconds(timeout_ms) + " seconds.";
    case WriteResult::kError:
      return "Writing the print file " + shown + " failed: " + os::ErrorText(error) + ".";
    case WriteResult::kDone:
      break;
  }
  if (fd.Close() != 0) {
    return "Writing the print file " + shown + " failed: " + os::ErrorText(errno) + ".";
  }
  return {};
}

// The first line of what lp said on its error output.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 120) line.resize(120);
  return line;
}

std::string PrintWithLp(const std::string& queue, std::string_view job, int timeout_ms) {
  int in[2], err[2];
  // Close-on-exec keeps the original pipe ends out of lp; the dup2 copies on 0 and 2 lack the flag
  // and survive. If lp inherited the write end of its own input, it would never see the end of the
  // job.
  if (::pipe2(in, O_CLOEXEC) != 0) return "The print job cannot be set up: " + Reason(errno) + ".";
  os::UniqueFd in_read(in[0]), in_write(in[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return "The print job cannot be set up: " + Reason(errno) + ".";
  os::UniqueFd err_read(err[0]), err_write(err[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  std::vector<std::string> args = {"lp", "-s"};
  if (!queue.empty()) {
    args.push_back("-d");
    args.push_back(queue);
  }
  std::vector<char*> argv;
  // The pointers refer into `args`, so it must be complete here: a later push_back could move the
  // strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return "The lp command cannot be started (" + Reason(spawned) + "); is CUPS installed?";
  }
  // With the parent's copies gone, a write fails with EPIPE once lp has exited, and reading its
  // errors ends when lp closes its side.
  in_read.Close();
  err_write.Close();

  // The job goes in whole; then lp's complaints are read until it closes its end.
  ::fcntl(in_write.get(), F_SETFL, O_NONBLOCK);
  int error = 0;
  const WriteResult written = WriteAll(in_write.get(), job, timeout_ms, error);
  // This is the end-of-file that tells lp the job is complete; without it lp would keep waiting
  // for input.
  in_write.Close();

  std::string complaint;
  bool timed_out = written == WriteResult::kTimeout;
  // Counted from after the write, so this phase has its own full time-out on top of any time spent
  // writing. Unlike the write loop's, it is a fixed deadline that output from lp doesn't extend.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!timed_out) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{err_read.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(err_read.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Beyond the limit the text is still read but dropped, so a talkative lp does not block on a
    // full pipe.
    if (complaint.size() < 4096) complaint.append(buffer, static_cast<std::size_t>(n));
  }
  // Must come before waitpid, which has no time-out of its own and would otherwise wait for a
  // stuck lp.
  if (timed_out) ::kill(pid, SIGTERM);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string target = queue.empty() ? "the default printer" : "printer " + queue;
  // Tested first, because after the SIGTERM the exit status would describe our own stop and not
  // lp's trouble.
  if (timed_out) {
    return "lp did not finish within " + Seconds(timeout_ms) + " seconds; the print to " + target +
           " was stopped.";
  }
  if (written == WriteResult::kError) {
    return "lp stopped taking the job for " + target + ": " +
           (complaint.empty() ? Reason(error) + "." : FirstLine(complaint));
  }
  // The exit code decides: anything lp printed while succeeding is ignored.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (!complaint.empty()) return "lp could not print to " + target + ": " + FirstLine(complaint);
  if (WIFEXITED(status)) {
    return "lp could not print to " + target + " (exit code " +
           std::to_string(WEXITSTATUS(status)) + ").";
  }
  return "lp could not print to " + target + " (it was stopped by a signal).";
}

}  // namespace

std::string SendToPrinter(std::string_view destination, std::string_view job, int timeout_ms) {
  const std::string dest(destination);
  if (dest.empty()) return "No printer is set up for this port.";
  if (dest == "cups") return PrintWithLp({}, job, timeout_ms);
  // Both prefixes are five characters long, hence substr(5). "cups:" with nothing after it passes
  // an empty queue and so prints to the default printer, whereas a bare "file:" is refused.
  if (dest.rfind("cups:", 0) == 0) return PrintWithLp(dest.substr(5), job, timeout_ms);
  if (dest.rfind("file:", 0) == 0) {
    if (dest.size() == 5) return "The print destination \"file:\" names no file.";
    return PrintToFile(dest.substr(5), job, timeout_ms);
  }
  return PrintToDevice(dest, job, timeout_ms);
}

}  // namespace gmecm::peripherals
