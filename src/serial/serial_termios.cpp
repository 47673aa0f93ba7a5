/*
 * Changes a tty's line settings by reading its termios2, altering the bits concerned and writing
 * the whole back, so that settings a function does not touch keep their values. SetRaw8N1 lays
 * down the full raw set-up; SetReadMinimum and SetCarrierCheck adjust one part of it later.
 */
#include "serial/serial_termios.hpp"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace gmecm::serial::serial_termios {

namespace {

int Get(int fd, termios2& t) {
  return ioctl(fd, TCGETS2, &t) == 0 ? 0 : errno;
}
int Put(int fd, const termios2& t) {
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

}  // namespace

int SetRaw8N1(int fd, int baud, int& actual_out, int& actual_in) {
  actual_out = 0;
  actual_in = 0;
  if (baud <= 0) return EINVAL;
  termios2 t{};
  if (int e = Get(fd, t)) return e;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
  t.c_iflag |= IGNPAR;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  // The old rate codes of both directions must go before BOTHER is set, since it is stored in the
  // same bits. BOTHER makes the kernel take c_ispeed and c_ospeed as plain numbers, 8192 included.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CBAUD |
                                      (CBAUD << IBSHIFT));
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (int e = Put(fd, t)) return e;
  // Drivers round the rate to what their divisor allows; report what was taken.
  termios2 back{};
  if (int e = Get(fd, back)) return e;
  actual_out = static_cast<int>(back.c_ospeed);
  actual_in = static_cast<int>(back.c_ispeed);
  return 0;
}

int SetReadMinimum(int fd, int count) {
  termios2 t{};
  if (int e = Get(fd, t)) return e;
  // The cast keeps the low 8 bits only; SerialPort::SetWakeCount clamps to 1..255 before it calls.
  t.c_cc[VMIN] = static_cast<cc_t>(count);
  t.c_cc[VTIME] = 0;
  return Put(fd, t);
}

int SetCarrierCheck(int fd, bool on) {
  termios2 t{};
  if (int e = Get(fd, t)) return e;
  if (on) {
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  } else {
    t.c_cflag |= CLOCAL;
  }
  return Put(fd, t);
}

int FlushBoth(int fd) {
  return ioctl(fd, TCFLSH, TCIOFLUSH) == 0 ? 0 : errno;
}

}  // namespace gmecm::serial::serial_termios
