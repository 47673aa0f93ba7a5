#pragma once
// A /dev and /sys of the test's own making, for the code that lists serial devices and
// says what they are (serial/serial_devices): plain files stand for device nodes, and the
// sysfs entries hold what the kernel would show.

#include <filesystem>
#include <string>

#include "serial/serial_devices.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::test {

struct FakeSerialSystem {
  TempDir dir;
  serial::SerialDeviceRoots roots{dir / "dev", dir / "sys"};

  FakeSerialSystem();
  // A device node `name` under dev.
  void Device(const std::string& name) const;
  // dev/serial/by-id/`id`, leading to dev/`target`.
  void ById(const std::string& id, const std::string& target) const;
  // A ttyS or ttyAMA port with a driver and the UART type the kernel reports (0 = none there).
  void Uart(const std::string& name, int type, bool driver = true) const;
  // A USB adapter: tty `name` (made unless it is a device already) whose sysfs device is
  // `up` levels below the USB device holding the strings (2 for a usb-serial ttyUSB, 1 for
  // a ttyACM's interface), under a root hub with strings of its own. An empty string is
  // one the adapter does not have.
  void Usb(const std::string& name, const std::string& manufacturer, const std::string& product,
           int up = 2) const;
};

}  // namespace gmecm::test
