#pragma once
// The link-test screen: in ECM mode it comes before the first live page and stays until
// one exchange has come back with a good checksum. It opens the serial port, says which
// device that is (or, in words, why it could not be opened), shows the wiring help, and on
// each press of 1 runs a burst of up to MaxLinkAttempts exchanges in link-test mode (every
// byte on the screen). Esc, F1 or F2 give up: MessageText is then "STOP". Once the link
// has been made, later calls open the port afresh and return at once.
//
// The main menu's page loop runs it for choices 1-7 other than 3 while EcmMode is 0, and
// goes back to the menu when LinkVerified is then not 1:
//
//   if (c >= 1 && c <= 7 && c != 3 && settings.EcmMode == 0) {
//     LinkTestScreen(link_test);
//     if (LinkVerified != 1) continue;  // back to the main menu
//   }

#include <array>
#include <functional>
#include <string>

#include "link/acquisition_cycle.hpp"
#include "platform/serial_devices.hpp"
#include "platform/serial_port.hpp"

namespace gmecm::shell {

// The row that names the device or the port's problem.
inline constexpr int kLinkTestDeviceRow = 22;

struct LinkTestContext {
  LinkTestContext(link::CycleContext& cycle_, platform::SerialPort& port_, float& link_verified,
                  float& links_to_go)
      : cycle(cycle_), port(port_), LinkVerified(link_verified), LinksToGo(links_to_go) {}

  // Keys, settings, the screen and the exchange (cycle.RunExchange).
  link::CycleContext& cycle;
  platform::SerialPort& port;
  float& LinkVerified;  // 1 once a link was made, for the rest of the run
  float& LinksToGo;     // good link-test exchanges still needed
  float MaxLinkAttempts = 1000;
  // The devices --com1..--com4 name; an empty one means the system's n-th serial device.
  std::array<std::string, 4> com_ports{};
  platform::SerialDeviceRoots device_roots{};
  // Discards one stray byte from the port and, in link-test mode, shows it on row 24.
  std::function<void()> DrainOneByte;
};

// Opens the port of ComPort at BaudRate, carrier check off, and writes on row
// kLinkTestDeviceRow which device it is or what is wrong with it. True when it is open.
bool OpenLinkPort(LinkTestContext& ctx);

void LinkTestScreen(LinkTestContext& ctx);

}  // namespace gmecm::shell
