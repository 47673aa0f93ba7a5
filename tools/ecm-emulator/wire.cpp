#include "wire.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace ecm_emulator {

namespace {

// Replaces `path` in one step, so that a reader never sees half of it.
bool ReplaceFile(const std::string& path, const std::string& content) {
  const std::string temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = std::fputs(content.c_str(), f) >= 0;
  if (std::fclose(f) != 0 || !written) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool ReplaceLink(const std::string& link, const std::string& target) {
  const std::string temp = link + ".new";
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0) return false;
  return std::rename(temp.c_str(), link.c_str()) == 0;
}

}  // namespace

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

bool Wire::Open(std::string& error) {
  Close();
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
    error = "cannot make a pseudo-terminal";
    Close();
    return false;
  }
  const char* name = ptsname(fd_);
  if (name == nullptr) {
    error = "cannot name the pseudo-terminal";
    Close();
    return false;
  }
  path_ = name;
  // Raw from the start: the line carries bytes, not text, and echoes nothing itself. The
  // program sets its own rate and mode when it opens the device.
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    tcsetattr(fd_, TCSANOW, &t);
  }
  if (!link_path_.empty() && !ReplaceLink(link_path_, path_)) {
    error = "cannot make the link " + link_path_;
    return false;
  }
  if (!path_file_.empty() && !ReplaceFile(path_file_, path_ + "\n")) {
    error = "cannot write " + path_file_;
    return false;
  }
  std::printf("%s\n", path_.c_str());
  std::fflush(stdout);
  next_free_ns_ = last_activity_ns_ = NowNs();
  return true;
}

Wire::~Wire() {
  Close();
  for (const int fd : gone_) close(fd);
}

void Wire::Close() {
  if (fd_ >= 0) {
    const int keep = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keep >= 0) gone_.push_back(keep);
    // The program's side hangs up all the same, and the path goes.
    close(fd_);
  }
  fd_ = -1;
  if (!link_path_.empty()) unlink(link_path_.c_str());
}

void Wire::Send(std::uint8_t byte) {
  if (timing_) {
    // Back to back with the byte before unless the line has been idle: waking up a little
    // late from one byte must not delay all the ones after it.
    const std::int64_t now = NowNs();
    const std::int64_t base = now - next_free_ns_ > byte_ns_ ? now : next_free_ns_;
    const std::int64_t at = base + byte_ns_;
    SleepUntilNs(at);
    next_free_ns_ = at;
  }
  // A full input queue on the program's side loses the byte, as a line would.
  if (fd_ >= 0) [[maybe_unused]]
    const ssize_t n = write(fd_, &byte, 1);
  last_activity_ns_ = NowNs();
}

void Wire::Pause(double ms) {
  if (!timing_) {
    if (ms > 0) SleepUntilNs(NowNs() + static_cast<std::int64_t>(ms * 1e6));
    return;
  }
  const std::int64_t now = NowNs();
  const std::int64_t base = now - next_free_ns_ > byte_ns_ ? now : next_free_ns_;
  next_free_ns_ = base + static_cast<std::int64_t>(ms * 1e6);
}

}  // namespace ecm_emulator
