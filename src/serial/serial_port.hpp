#pragma once
// One serial port: a USB adapter, a built-in port or a pseudo-terminal, run raw at any
// rate (8192 baud included), 8 data bits, no parity, 1 stop bit, no flow control.
//
// The six operations the link works with are Open, SetCarrierCheck, Close, BytesWaiting,
// ReadByte and WriteByte. Received bytes pile up in the kernel while the program does
// other work; BytesWaiting moves them into a small buffer here. Nothing ever blocks:
// the one wait is WaitReadable, which sleeps on the descriptor with a time-out.
//
// A device that goes away (an adapter pulled out, the far side of a pseudo-terminal
// closed) shows as a hang-up, read() == 0, or EIO on write and ioctl. The port then
// reports "disconnected" (Disconnected(), ErrorMessage()), closes itself, and the caller
// opens the same path again when it wants to try.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "serial/serial_devices.hpp"
#include "serial/serial_latency.hpp"

namespace gmecm::serial {

enum class SerialError {
  kNone,
  kNotFound,      // no device at the path
  kAccessDenied,  // not allowed to open it (not in the dialout group)
  kNotSerial,     // the path is something else: a file, /dev/null, ...
  kBusy,          // another program holds it
  kBadRate,       // the driver refused the rate
  kDisconnected,  // it went away while open
  kNotOpen,       // an operation on a closed port
  kOther,
};

// Plain words for a failure on `path` (errno `error_number`, of kind `kind`), the way the
// user reads them: "there is no device /dev/ttyUSB0: is the adapter plugged in?", ...
std::string SerialErrorText(SerialError kind, int error_number, const std::string& path);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens `path` at `baud` bits per second, raw 8N1, with the carrier check off, and
  // claims it for this program alone. An open port is closed first, so that opening
  // again is always a fresh start: what was received and not read is gone. The adapter is
  // asked to hand over bytes at once (serial/serial_latency, with sysfs under
  // `roots.sys`); where it cannot be, nothing is said. False when it failed; Error() and
  // ErrorMessage() say why.
  bool Open(const std::string& path, int baud, const SerialDeviceRoots& roots = {});
  // Carrier check on or off; with it off (the way Open leaves it) reads and writes never
  // wait for or fail on the carrier-detect line.
  bool SetCarrierCheck(bool on);
  void Close();

  // The number of received bytes ready for ReadByte (at most the buffer's size). Looks
  // at the device only when none is ready.
  int BytesWaiting();
  // As BytesWaiting, but first takes in whatever else the device holds (one read()).
  int TakeIn();
  // The bytes in the buffer, without looking at the device.
  int Buffered() const { return static_cast<int>(count_); }
  // The oldest received byte, 0..255, taken from the buffer; -1 when none is there.
  int ReadByte();
  // Sends one byte (0..255) at once. False when it could not be sent.
  bool WriteByte(int value);
  // Sends `bytes` back to back, in as few write()s as the driver takes. False when not
  // all could be sent.
  bool WriteBytes(std::span<const std::uint8_t> bytes);

  // Sleeps until a byte has been received or `max_ms` milliseconds passed, and says
  // whether one is ready. A closed port just sleeps.
  bool WaitReadable(int max_ms);

  // How many bytes must have come before a poll on Descriptor() (WaitReadable included)
  // reports the port readable: 1 as Open leaves it, up to 255 (VMIN of the line, with
  // VTIME 0; reads still give whatever is there at once). A wait for the rest of a reply
  // sleeps through it instead of waking for every byte. False when the driver refused
  // it; the port then wakes on every byte as before.
  bool SetWakeCount(int count);

  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor to poll for received bytes; -1 while closed.
  int Descriptor() const { return fd_; }
  // The path of the latest Open, and the rates the driver took, read back (0 while
  // closed): the one it sends at and the one it receives at.
  const std::string& Path() const { return path_; }
  int ActualBaud() const { return actual_baud_; }
  int ActualInputBaud() const { return actual_input_baud_; }
  // What Open did about the adapter's latency.
  LatencyResult Latency() const { return latency_; }

  // The latest failure, kept until the next Open succeeds.
  SerialError Error() const { return error_; }
  const std::string& ErrorMessage() const { return message_; }
  bool Disconnected() const { return error_ == SerialError::kDisconnected; }

  static constexpr std::size_t kBufferSize = 512;

 private:
  bool Fail(SerialError kind, int error_number);
  void Disconnect();
  // Moves what the kernel holds into the buffer. False when the device went away.
  bool Fill();

  int fd_ = -1;
  std::string path_;
  int actual_baud_ = 0;
  int actual_input_baud_ = 0;
  LatencyResult latency_;
  int wake_count_ = 1;
  SerialError error_ = SerialError::kNone;
  std::string message_;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t head_ = 0;   // next byte to read
  std::size_t count_ = 0;  // bytes in the buffer
};

}  // namespace gmecm::serial
