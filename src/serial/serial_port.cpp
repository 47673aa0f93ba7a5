/*
 * Runs one tty: claims it, sets it up, buffers what it receives and turns errno values into a
 * SerialError with a message. Open goes from the claim to the raw settings, the flush and the
 * latency, and closes again when one of the first three fails. Fill is the one place that reads
 * the descriptor; BytesWaiting, TakeIn, ReadByte and WaitReadable go through it and share head_
 * and count_. A device that has gone ends in Disconnect, which records the reason and closes, so
 * later calls find fd_ at -1.
 */
#include "serial/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "os/files.hpp"
#include "serial/serial_latency.hpp"
#include "serial/serial_termios.hpp"

namespace gmecm::serial {

namespace {

// ENXIO and ENODEV mean here that there is nothing to open; SetupErrorKind takes the same two for
// a device lost after opening.
SerialError OpenErrorKind(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return SerialError::kNotFound;
    case EACCES:
    case EPERM:
      return SerialError::kAccessDenied;
    case EBUSY:
      return SerialError::kBusy;
    case EISDIR:
    case ENOTTY:
      return SerialError::kNotSerial;
    default:
      return SerialError::kOther;
  }
}

// The kind of a failed ioctl on a descriptor that opened fine.
SerialError SetupErrorKind(int e) {
  switch (e) {
    case ENOTTY:
    case EINVAL:
      return SerialError::kNotSerial;
    case EIO:
    case ENXIO:
    case ENODEV:
      return SerialError::kDisconnected;
    default:
      return SerialError::kOther;
  }
}

// True for errors that leave the descriptor useless: the callers then close the port, while after
// other errors it stays open.
bool GoneError(int e) {
  return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE || e == EBADF;
}

// The tty the path leads to ("ttyUSB0" for a by-id name); empty when it cannot be told.
std::string KernelName(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  const std::string_view full(resolved);
  // realpath gives an absolute path, so a slash is always found: in "/dev/ttyUSB0" the last is at
  // 4 and the name starts at 5.
  return std::string(full.substr(full.rfind('/') + 1));
}

}  // namespace

std::string SerialErrorText(SerialError kind, int error_number, const std::string& path) {
  switch (kind) {
    case SerialError::kNone:
      return {};
    case SerialError::kNotFound:
      return "there is no device " + path + ": is the adapter plugged in?";
    case SerialError::kAccessDenied:
      return path +
             " may not be opened: you are not in the dialout group: "
             "sudo usermod -aG dialout $USER, then log in again";
    case SerialError::kNotSerial:
      return path + " is not a serial port";
    case SerialError::kBusy:
      return path + " is in use by another program";
    case SerialError::kBadRate:
      return "the driver of " + path + " refused the baud rate";
    case SerialError::kDisconnected:
      return path + " was disconnected";
    case SerialError::kNotOpen:
      return "the serial port is not open";
    case SerialError::kOther:
      break;
  }
  return path + ": " + os::ErrorText(error_number);
}

SerialPort::~SerialPort() {
  Close();
}

// Returns false in every case so that callers can return it directly. It does not close the port,
// and it names path_, which Open sets before its first possible failure.
bool SerialPort::Fail(SerialError kind, int error_number) {
  error_ = kind;
  message_ = SerialErrorText(kind, error_number, path_);
  return false;
}

void SerialPort::Disconnect() {
  // Close leaves error_ and message_ alone, so the reason can still be read afterwards.
  Fail(SerialError::kDisconnected, EIO);
  Close();
}

bool SerialPort::Open(const std::string& path, int baud, const SerialDeviceRoots& roots) {
  Close();
  path_ = path;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(OpenErrorKind(errno), errno);
  fd_ = fd;
  // Nobody else may open it while we talk to the ECM (root is not held back by this).
  if (ioctl(fd_, TIOCEXCL) != 0) {
    // Saved first, since close() may change errno. The claim was not obtained, so there is none to
    // give back as Close() does.
    const int e = errno;
    close(fd_);
    fd_ = -1;
    return Fail(SetupErrorKind(e), e);
  }
  int actual = 0, actual_in = 0;
  if (const int e = serial_termios::SetRaw8N1(fd_, baud, actual, actual_in)) {
    Close();
    // It is a terminal (TIOCEXCL worked): EINVAL can only be the rate.
    if (e != EINVAL) return Fail(SetupErrorKind(e), e);
    Fail(SerialError::kBadRate, e);
    message_ += " (" + std::to_string(baud) + ")";
    return false;
  }
  // Comes after the new settings, so that bytes taken in at the old rate are thrown away too.
  if (const int e = serial_termios::FlushBoth(fd_)) {
    Close();
    return Fail(SetupErrorKind(e), e);
  }
  actual_baud_ = actual;
  actual_input_baud_ = actual_in;
  latency_ = LowerLatency(fd_, KernelName(path), roots.sys);
  // Matches the VMIN of 1 that SetRaw8N1 has just written; with a stale count here SetWakeCount
  // could skip a change the line needs.
  wake_count_ = 1;
  error_ = SerialError::kNone;
  message_.clear();
  return true;
}

bool SerialPort::SetCarrierCheck(bool on) {
  if (fd_ < 0) return false;
  if (const int e = serial_termios::SetCarrierCheck(fd_, on)) {
    if (GoneError(e)) {
      Disconnect();
      return false;
    }
    return Fail(SetupErrorKind(e), e);
  }
  return true;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    // The exclusive claim would outlive us on a pseudo-terminal whose other side stays
    // open, and keep even our own next Open out.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  fd_ = -1;
  actual_baud_ = 0;
  actual_input_baud_ = 0;
  latency_ = {};
  head_ = 0;
  count_ = 0;
}

bool SerialPort::Fill() {
  if (fd_ < 0) return false;
  if (count_ == 0) head_ = 0;
  // The unread bytes move to the front only once they reach the end: with head_ 500 and count_ 12
  // the 12 move down and 500 places come free.
  if (head_ + count_ == buffer_.size() && head_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + head_, count_);
    head_ = 0;
  }
  const std::size_t free_from = head_ + count_;
  // Full with 512 unread bytes: the rest waits in the kernel, and that is no failure.
  if (free_from == buffer_.size()) return true;
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data() + free_from, buffer_.size() - free_from);
    if (n > 0) {
      count_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // read() == 0 with VMIN 1 on a non-blocking descriptor is a hang-up.
    Disconnect();
    return false;
  }
}

int SerialPort::BytesWaiting() {
  if (count_ == 0) Fill();
  return static_cast<int>(count_);
}

int SerialPort::TakeIn() {
  Fill();
  return static_cast<int>(count_);
}

int SerialPort::ReadByte() {
  // Fill also returns true when nothing has come, hence the second look at count_.
  if (count_ == 0 && !Fill()) return -1;
  if (count_ == 0) return -1;
  const int value = buffer_[head_];
  ++head_;
  --count_;
  return value;
}

bool SerialPort::WriteByte(int value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
  return WriteBytes(std::span<const std::uint8_t>(&byte, 1));
}

bool SerialPort::SetWakeCount(int count) {
  // VMIN is a single byte, so 255 is the most it holds.
  count = std::clamp(count, 1, 255);
  if (fd_ < 0 || count == wake_count_) return fd_ >= 0;
  if (serial_termios::SetReadMinimum(fd_, count) != 0) return false;
  wake_count_ = count;
  return true;
}

bool SerialPort::WriteBytes(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  std::size_t sent = 0;
  // Partial writes and interruptions count as passes too. A queue that stays full is given up
  // after about a second (100 waits of 10 ms), perhaps with part of the bytes sent.
  for (int tries = 0; sent < bytes.size() && tries < 100; ++tries) {
    const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The transmit queue is full: wait for room, a little at a time.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    if (n < 0 && !GoneError(errno)) return Fail(SerialError::kOther, errno);
    Disconnect();
    return false;
  }
  return sent == bytes.size();
}

bool SerialPort::WaitReadable(int max_ms) {
  // poll knows nothing of bytes already moved into the buffer, so these are looked at first.
  if (count_ > 0) return true;
  if (fd_ < 0) {
    // A poll on no descriptor is just a sleep; a negative time-out would make it wait for ever, so
    // that becomes 0.
    poll(nullptr, 0, max_ms < 0 ? 0 : max_ms);
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, max_ms < 0 ? 0 : max_ms);
  if (ready <= 0) return false;
  if ((p.revents & POLLNVAL) != 0) {
    Disconnect();
    return false;
  }
  // A hang-up still delivers what arrived before it; Fill notices the end.
  Fill();
  return count_ > 0;
}

}  // namespace gmecm::serial
