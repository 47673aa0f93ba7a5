/*
 * Runs the binary's log command in a forked child and follows it by its wait status. The
 * constructor returns in the parent right after the fork, while the child redirects its
 * descriptors and execs. Wait records the end: Signal, RunMs and the destructor go by what it
 * stored, so an exited child counts as running until Wait reaps it.
 */
#include "support/log_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::test {

LogProcess::LogProcess(const std::vector<std::string>& args, std::filesystem::path output,
                       rlim_t file_limit)
    : LogProcess(GMECM_BINARY, args, std::move(output), file_limit) {}

LogProcess::LogProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
                       std::filesystem::path output, rlim_t file_limit)
    : output_(std::move(output)) {
  RequireLabel("runs gmecm log", {"e2e", "terminal"});
  std::vector<std::string> argv = {binary.string(), "log"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  started_ms_ = SteadyMs();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ != 0) return;
  if (file_limit != 0) {
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignored, a state
    // that survives execv, it lets the write fail with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{file_limit, file_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  const int null_fd = open("/dev/null", O_RDONLY);
  const int out_fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (null_fd < 0 || out_fd < 0) _exit(126);
  dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(out_fd, 2);
  setsid();  // no controlling terminal
  execv(pointers[0], pointers.data());
  // Reached only when execv fails; _exit skips the exit handlers copied from the parent.
  _exit(127);
}

LogProcess::~LogProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void LogProcess::Signal(int signal) const {
  // Once reaped, the pid may belong to another process.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<int> LogProcess::Wait(int timeout_ms) {
  const std::int64_t end = SteadyMs() + timeout_ms;
  while (!status_) {
    int status = 0;
    // Checked before the deadline, so a timeout of 0 still looks once.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ms_ = SteadyMs();
      status_ = status;
      break;
    }
    if (SteadyMs() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

std::int64_t LogProcess::RunMs() const {
  return (ended_ms_ >= 0 ? ended_ms_ : SteadyMs()) - started_ms_;
}

std::string LogProcess::Said() const {
  return ReadText(output_);
}

}  // namespace gmecm::test
