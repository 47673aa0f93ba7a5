#pragma once
// Getting a USB adapter to hand over what it receives at once. An FTDI adapter holds short
// replies back for up to 16 ms, its latency timer; at 1 ms a 67-byte reply comes through
// as it arrives. Two ways there, tried in this order:
//   1. the low-latency flag (ASYNC_LOW_LATENCY through TIOCGSERIAL/TIOCSSERIAL), which the
//      FTDI driver turns into a 1 ms timer and which ordinary users may set;
//   2. writing 1 into the usb-serial device's latency_timer in sysfs, which only root or a
//      udev rule may do, for a timer still above 1 ms.
// Neither is needed for the link to work, only for its speed: a driver without the call (a
// pseudo-terminal, a built-in port's may refuse) or a file that cannot be written leaves
// things as they are, without a message.

#include <filesystem>
#include <string>

namespace gmecm::serial {

struct LatencyResult {
  bool flag_set = false;       // the driver took the low-latency flag
  bool timer_lowered = false;  // the latency timer was written down to 1 ms
};

// On the open descriptor `fd` of tty `kernel_name` ("ttyUSB0"), with sysfs at `sys`.
LatencyResult LowerLatency(int fd, const std::string& kernel_name,
                           const std::filesystem::path& sys = "/sys");

}  // namespace gmecm::serial
