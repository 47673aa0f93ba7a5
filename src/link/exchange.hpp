#pragma once
// The ALDL exchange: one mode-1 request to the ECM and its reply (echo, header, 63-byte
// data pack, checksum), with the serial port it runs on.
//
// The ALDL data line is one wire for both directions, so every byte sent comes back as
// echo before the ECM answers; the exchange reads it back as part of the reply. Waiting
// for the reply counts empty polls: 600 in a row are a time-out. The wait sleeps on the
// port (and the keyboard) until the bytes the reply still needs are in, or for the time
// they take on the wire, and every millisecond without a byte counts as one empty poll,
// so the time-out is a little over 0.6 s and an ECM that is sending is never cut off
// between its bytes (WaitForBytes).
//
// The exchange sends the request and feeds each byte that comes to a ReplyReader
// (link/reply_reader), which says what the reply awaits next and how it ended; a byte
// that does not come is an echo time-out while the reader waits for an echo or header
// byte, a data time-out after that.
//
// Two display modes, chosen by LinkVerified, each drawn by its view (link/exchange_view):
// - link test (LinkVerified not 1): every byte sent and received is shown on rows 19-22,
//   the checksums on row 24, the outcome on row 25 (with two tones for a good pack), and
//   port problems on row 23 (a long one wrapped onto rows 21-22 above it); a first echo byte that
//   is not the request's ID abandons the exchange as a checksum failure;
// - normal (LinkVerified 1): only the checksum line on row 24.
//
// Whatever waits in the receive buffer before a request is thrown away: it cannot be the
// reply. On a line that carries other modules' frames (the profile's BusChatter, the '93
// LT1; on the ECM 730 once their frames showed: the Corvette's CCM), the exchange first waits for
// the line to fall idle, sends mode 8 so that the others keep quiet and confirms its echo, then
// polls; it sends mode 8 again whenever chatter comes back (bytes waiting before a request, a
// failed exchange), and mode 9 when the live pages are left or the port is closed (ReleaseBus).

#include <array>
#include <functional>
#include <span>
#include <string>

#include "config/settings.hpp"
#include "decode/value_table.hpp"
#include "link/frame.hpp"
#include "link/line_signs.hpp"
#include "serial/serial_devices.hpp"
#include "serial/serial_port.hpp"
#include "uikit/kit.hpp"

namespace gmecm::link {

// LinkStatus values.
inline constexpr float kLinkGood = 0;          // good checksum, or offline (nothing sent)
inline constexpr float kEchoTimeOut = 1;       // no echo or header byte came
inline constexpr float kDataTimeOut = 2;       // a data or checksum byte did not come
inline constexpr float kChecksumMismatch = 3;  // also an abandoned or wrong-header reply

// Empty polls in a row that make a time-out, and how long one lasts at least (WaitForBytes
// counts a millisecond without a byte as one).
inline constexpr int kPollsPerByte = 600;
inline constexpr int kPollMilliseconds = 1;

// What the link keeps for the whole run; the program holds one as program.link.
struct LinkState {
  float LinkStatus = 0;    // outcome of the latest exchange (kLinkGood, ...)
  float LinkVerified = 0;  // 1 once the link-test screen has seen a good link
  float LinksToGo = 1;     // good link-test exchanges still wanted
  float WaitCounter = 0;   // empty polls in a row while waiting for one byte
  int ReplyBytes = 0;      // bytes the latest exchange took in after its request, echo too

  serial::SerialPort port;
  // The devices named for COM1-COM4 on the command line; an empty entry means the n-th
  // serial device the system lists, looked up at every open (an adapter plugged in late
  // is found), except while a device that went away is awaited: then it is the same one.
  std::array<std::string, 4> ComDevices{};
  std::array<std::string, 4> FoundDevices{};  // the latest looked up
  serial::SerialDeviceRoots DeviceRoots;      // where the system's devices are listed
  // The latest problem with the port in words ("COM1: /dev/ttyUSB0 was disconnected"),
  // empty while it works.
  std::string PortReport;
  int PortReportRows = 0;       // the rows the link test has it on, ending at row 23
  bool AwaitingDevice = false;  // the device went away and has not come back yet
  // Mode 8 went out on this port and came back: the other modules keep quiet until
  // ResumeFrame (mode 9) goes out.
  bool BusQuiet = false;
  Frame ResumeFrame;
  // Other modules' frames showed in the line's signs on a line whose profile names a
  // QuietId: from then on the line is quieted as the '93 LT1's always is (HandlesChatter).
  bool ChatterSeen = false;
  // What the bytes the exchange threw away or passed over showed: a 160-baud stream, other
  // modules' frames (link/line_signs).
  LineSigns Signs;
};

// Whether the exchange quiets other modules on this line: the profile says they are there
// (BusChatter), or it names a module to quiet and chatter has been seen.
bool HandlesChatter(const LinkState& link, const decode::EcmProfile& ecm);

// The pieces of the program an exchange works on. Its colours are the kit's ColourTable.
struct LinkContext {
  uikit::Kit& kit;
  const config::Settings& settings;  // EcmMode, EcmType, ComPort, BaudRate
  LinkState& link;
  decode::ValueSlots& ValueTable;  // slots 1-63 receive the data pack
  // Reads one key without waiting and files it as a page command; called on every poll
  // while a byte is awaited. May be empty.
  std::function<void()> PollKeys;
};

// One request/response exchange; see the file comment. Sets LinkStatus; on a completed
// exchange (good or bad checksum) slots 1-63 of the ValueTable; LinksToGo after a good
// link-test exchange. After any failure the port is reset (ReopenPort). Offline
// (EcmMode 1) nothing is sent or drawn, LinkStatus is 0 and the ValueTable stays.
void RunExchange(LinkContext& c);

// Writes a frame's bytes back to back, in one write where the driver takes it; whether
// they went out is not looked at, as with SendByte.
void SendFrame(LinkContext& c, std::span<const std::uint8_t> frame);

// Before a request: throws away whatever waits in the receive buffer, and on a line with
// other modules' frames (the profile's BusChatter) quiets them with mode 8 unless they
// are quiet already (chatter that came back, or a port opened afresh).
void ClearLineForRequest(LinkContext& c, const decode::EcmProfile& ecm);

// Writes one byte (a real, rounded) to the port; whether it went out is not looked at.
void SendByte(LinkContext& c, float value);

// Resets the port after a failed exchange: WaitCounter to 0; in ECM mode (EcmMode not 1)
// the line is first left to fall quiet (the rest of a reply that failed its checksum is
// let in and thrown away, up to 0.3 s, so that it cannot spoil the next exchange), then
// the port is closed and opened again with the carrier check off; then ten DrainOneByte.
void ReopenPort(LinkContext& c);

// Offline nothing; otherwise reads one waiting byte, if there is one, and in link-test
// mode shows it at row 24 as "Last byte from COM port: " and its hexadecimal.
void DrainOneByte(LinkContext& c);

// Waits for one byte: WaitCounter from 0, PollKeys on every poll, at most 600 empty polls.
// True when a byte is waiting (WaitCounter back to 0), false after the 600th empty poll.
// The caller decides what a time-out means; the port is left as it is.
bool WaitForByte(LinkContext& c);

// Waits for `due` bytes of a reply, with PollKeys once on every wake-up: true once `due`
// bytes wait; false when no byte came for 600 empty polls' worth of milliseconds (each
// millisecond without a byte counts as one poll, each sleep as one at least), with
// whatever came before still waiting for the caller to read. It looks at the port for
// 3 ms first (a reply that comes at once ends the wait), then sleeps on the keyboard
// alone while all but the last 3 bytes due come at the wire's pace, and waits on the port
// (its wake count set to the bytes missing) for those: an exchange wakes a few times a
// reply, not once a byte. The port is left as it is.
bool WaitForBytes(LinkContext& c, int due);

// Opens the port of ComPort (rounded, 1-4) at BaudRate (rounded) and switches the carrier
// check off; an open port is opened afresh. False when it failed, with PortReport saying
// why (PortReport is emptied when it works).
bool OpenPort(LinkContext& c);
// Closes the port (the exit screen), after ReleaseBus.
void ClosePort(LinkState& link);
// On a quieted line (BusQuiet), sends mode 9 so that the other modules may talk again;
// otherwise nothing.
void ReleaseBus(LinkState& link);

// The device that COM port `port` (1-4) stands for; empty when there is none.
std::string DeviceForComPort(LinkState& link, int port);

}  // namespace gmecm::link
