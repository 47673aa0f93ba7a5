#pragma once
// Printer output: one job of bytes sent to a destination named by a text.
//   "cups" or "cups:QUEUE"  the lp command (with -d QUEUE), the job piped to its input;
//   "file:PATH"             the job appended to the file: created new when missing, else
//                           only a screen print file (os/file_kind), never through
//                           a symbolic link, never a device or named pipe;
//   anything else           a device path (/dev/usb/lp0, /dev/lp0), opened without
//                           blocking, so that a printer that is off or jammed is given up
//                           after a time-out instead of hanging the program.

#include <string>
#include <string_view>

namespace gmecm::peripherals {

// How long a printer may go without taking a byte (or lp without finishing).
inline constexpr int kPrinterTimeoutMs = 10000;

// Sends the job. Returns an empty text when it was delivered, otherwise what went wrong,
// in words fit for a message box.
std::string SendToPrinter(std::string_view destination, std::string_view job,
                          int timeout_ms = kPrinterTimeoutMs);

}  // namespace gmecm::peripherals
