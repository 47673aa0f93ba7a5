#pragma once
// `gmecm log` as a board in the car runs it: the real binary as a child process without a
// terminal (stdin from /dev/null, no controlling terminal), stdout and stderr into a file.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gmecm::test {

class LogProcess {
 public:
  // Runs `gmecm log` with `args`, what it says into `output`; files it writes grow to
  // `file_limit` bytes at most when that is not 0 (a disk that fills up).
  LogProcess(const std::vector<std::string>& args, std::filesystem::path output,
             rlim_t file_limit = 0);
  // The same with the gmecm binary at `binary` (an installed one).
  LogProcess(const std::filesystem::path& binary, const std::vector<std::string>& args,
             std::filesystem::path output, rlim_t file_limit = 0);
  ~LogProcess();  // kills it when it still runs
  LogProcess(const LogProcess&) = delete;
  LogProcess& operator=(const LogProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // Its wait status once it has ended, waiting `timeout_ms` at most; nothing while it runs.
  std::optional<int> Wait(int timeout_ms);
  // Milliseconds from the start to the end Wait saw (or to now while it runs).
  std::int64_t RunMs() const;
  // What it said so far.
  std::string Said() const;

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
  std::int64_t started_ms_ = 0;
  std::int64_t ended_ms_ = -1;
  std::optional<int> status_;
};

}  // namespace gmecm::test
