#pragma once
// The link-test screen: in ECM mode it comes before the first live page and stays until
// one exchange has come back with a good checksum. It opens the serial port and says on
// row 23 which device that is, or in words why it could not be opened (no device, not in
// the dialout group, not a serial port, ...); it shows the wiring help, and on each press
// of 1 runs a burst of up to `max_link_attempts` exchanges in link-test mode (every byte
// on rows 19-25, drawn by the exchange's link::LinkTestView, which any exchange before the
// link is made uses). Esc, F1 or F2 give up: MessageText is then "STOP". Once the link
// has been made, later calls open the port afresh and return at once.
//
// The main menu's page loop runs it for choices 1-7 other than 3 while EcmMode is 0, and
// goes back to the menu when LinkVerified is then not 1:
//
//   if (c >= 1 && c <= 7 && c != 3 && program.settings.EcmMode == 0) {
//     LinkTestScreen(cycle, program.constants.MaxLinkAttempts);
//     if (program.link.LinkVerified != 1) continue;  // back to the main menu
//   }

#include <string>
#include <string_view>

#include "link/acquisition_cycle.hpp"
#include "serial/serial_devices.hpp"

namespace gmecm::shell {

// The row that names the device, shared with the exchange's port problems.
inline constexpr int kLinkTestDeviceRow = 23;

inline constexpr std::string_view kNoEchoHint =
    "no echo: wrong port, or the adapter is not wired to pin M/E";
inline constexpr std::string_view kNoAnswerHint =
    "echo but no answer: is the ignition on, and the ECM type right?";
// Bytes in the pattern a 160-baud stream makes came instead of a reply (link::LineSigns).
inline constexpr std::string_view kSlowStreamHint =
    "The ECM talks at 160 baud: fit the 10k resistor across ALDL pins A and B";

// Row 23's words for the open port `path` of COM `com_port`: the device (by-id names as the
// kernel device they lead to), the rate, and the adapter where the system names it:
// "COM1: /dev/ttyUSB0, 8192 baud, FTDI FT232R USB UART". A rate the driver did not take as
// asked is said: "8192 baud asked, the driver gave 8211".
std::string DeviceLineText(int com_port, const std::string& path,
                           const serial::SerialDeviceInfo& info, int asked_baud, int given_out,
                           int given_in);

void LinkTestScreen(link::CycleContext& cycle, float max_link_attempts);

}  // namespace gmecm::shell
