#include "serial/serial_latency.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace gmecm::serial {

namespace {

bool SetLowLatencyFlag(int fd) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
  if ((info.flags & kLowLatency) != 0) return true;
  info.flags |= kLowLatency;
  return ioctl(fd, TIOCSSERIAL, &info) == 0;
}

bool LowerLatencyTimer(const std::string& kernel_name, const std::filesystem::path& sys) {
  if (kernel_name.empty()) return false;
  const std::filesystem::path file =
      sys / "bus" / "usb-serial" / "devices" / kernel_name / "latency_timer";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char now[8] = {};
  const bool above_one = read(fd, now, sizeof now - 1) > 0 && std::atoi(now) > 1;
  close(fd);
  if (!above_one) return false;
  // As `echo 1 > latency_timer` writes it (the kernel takes the whole write as the value).
  const int out = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) return false;
  const bool lowered = write(out, "1", 1) == 1;
  close(out);
  return lowered;
}

}  // namespace

LatencyResult LowerLatency(int fd, const std::string& kernel_name,
                           const std::filesystem::path& sys) {
  LatencyResult result;
  result.flag_set = SetLowLatencyFlag(fd);
  // With the flag the FTDI driver has its timer at 1 ms already, and the file says so.
  result.timer_lowered = LowerLatencyTimer(kernel_name, sys);
  return result;
}

}  // namespace gmecm::serial
