#pragma once
// Which device each serial port number (ComPort 1-4) stands for.
//
// A port named on the command line (--com1 PATH ...) is that device. Otherwise port n is
// the n-th serial device the system lists, in this order:
//   1. /dev/serial/by-id/*, sorted by name: names that stay the same across plugging in
//      and out and across reboots;
//   2. /dev/ttyUSB* and /dev/ttyACM* (USB adapters without a by-id name), by number;
//   3. /dev/ttyS* with a real UART behind them (the kernel creates ttyS0-ttyS31 whether
//      or not the hardware exists).
// A device already listed under a by-id name is not listed again under its own name.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::platform {

// Where to look; tests point these at a tree of their own.
struct SerialDeviceRoots {
  std::filesystem::path dev = "/dev";
  std::filesystem::path sys = "/sys";
};

std::vector<std::string> ListSerialDevices(const SerialDeviceRoots& roots = {});

// The device of port `port` (1-4): configured[port - 1] when it is not empty, else the
// port-th listed device. Empty when there is none (or `port` is outside 1-4).
std::string SerialDeviceForPort(int port, const std::array<std::string, 4>& configured,
                                const SerialDeviceRoots& roots = {});

}  // namespace gmecm::platform
