#pragma once
// Which device each serial port number (ComPort 1-4) stands for.
//
// A port named on the command line (--com1 PATH ...) is that device. Otherwise port n is
// the n-th serial device the system lists, in this order:
//   1. /dev/serial/by-id/*, sorted by name: names that stay the same across plugging in
//      and out and across reboots;
//   2. /dev/ttyUSB* and /dev/ttyACM* (USB adapters without a by-id name), by number;
//   3. /dev/ttyAMA* (the ARM boards' own UARTs, a Raspberry Pi's GPIO pins) and then
//      /dev/ttyS*, each with a real UART behind it (the kernel creates ttyS0-ttyS31
//      whether or not the hardware exists).
// A device already listed under a by-id name is not listed again under its own name.
//
// DescribeSerialDevice says what a device is, for the screens that name COM n: the kernel
// device behind the path, its by-id name, the USB adapter's manufacturer and product, or
// the UART of a built-in port. Everything is read from the files under the roots, so tests
// hand it a tree of their own.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::serial {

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

struct SerialDeviceInfo {
  std::string kernel_name;   // "ttyUSB0": the device the path leads to; empty when none
  std::string device;        // "/dev/ttyUSB0": the device node itself; empty when none
  std::string by_id;         // "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", or empty
  std::string manufacturer;  // the USB adapter's, "FTDI"; empty for other devices and
  std::string product;       // adapters without strings; "FT232R USB UART"
  int uart_type = -1;        // a built-in port's UART (linux/serial_core.h), -1 unknown
};

SerialDeviceInfo DescribeSerialDevice(const std::string& path, const SerialDeviceRoots& roots = {});

// The adapter in words: "FTDI FT232R USB UART", else the by-id name, else "UART 16550A"
// for a built-in port; empty when nothing is known (a pseudo-terminal).
std::string AdapterText(const SerialDeviceInfo& info);

// The device as the screens name it: `path` as given, or the kernel device when `path` is
// a by-id name (the adapter's words say the rest).
std::string ShownDevice(const std::string& path, const SerialDeviceInfo& info);

}  // namespace gmecm::serial
