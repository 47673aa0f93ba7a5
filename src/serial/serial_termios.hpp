#pragma once
// The line settings of a serial descriptor through termios2, so that any rate can be set
// (8192 is no standard rate). Kept apart from the rest of the serial code because the
// kernel's asm/termbits.h, which defines termios2, clashes with the C library's termios.h.
// Every function returns 0 or the errno of the call that failed.

namespace gmecm::serial::serial_termios {

// Raw 8 data bits, no parity, 1 stop bit, receiver on, no flow control of any kind (0x11
// and 0x13 are data), no carrier check (CLOCAL), no hang-up on close, VMIN 1 and VTIME 0,
// and the rate `baud` in both directions. The rates the driver settled on, read back, land
// in `actual_out` and `actual_in` (drivers round to what their divisor allows).
int SetRaw8N1(int fd, int baud, int& actual_out, int& actual_in);

// Carrier check on (CLOCAL off) or off (CLOCAL on); everything else stays.
int SetCarrierCheck(int fd, bool on);

// VMIN `count` (VTIME stays 0): a poll reports the descriptor readable once that many
// bytes have come; everything else stays.
int SetReadMinimum(int fd, int count);

// Throws away what was received and not read, and what was written and not sent.
int FlushBoth(int fd);

}  // namespace gmecm::serial::serial_termios
