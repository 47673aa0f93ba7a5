#pragma once
// What the bytes on the line show besides the reply: the link reads every byte it throws
// away or passes over (what waits before a request, what comes while it waits for the
// line to fall quiet, a reply's stray bytes and the rest of a failed one) into LineSigns,
// which tells
// - a 165 that talks at 160 baud (no 10k resistor across ALDL pins A and B): GM's 160-baud
//   code pulls the line low at the start of every 6.25 ms bit cell, briefly for a 0 and
//   for most of the cell for a 1. An 8192-baud port reads each pulse as one byte: a long
//   one as a break (0x00), a short one as a byte whose low bits are clear (0xF0, 0xF8,
//   ...: the start bit and a few zero bits, then the line high). A long run of such bytes
//   and nothing else, with both kinds in it, is that stream; an ECM's frame is not.
// - other modules' frames, and whose: the Corvette's CCM (ID F1: its presence poll
//   F0 56 F1 and its message 0, F1 7A 01) or the F-body's body modules (the 0x90 and 0x0A
//   frames, 90 5A and 0A 58).
// Bytes in, signs out: no I/O and no clock.

#include <cstdint>

namespace gmecm::link {

enum class ChatterKind { kNone, kCcm, kFBody, kOther };

class LineSigns {
 public:
  void Feed(std::uint8_t byte);
  // Forgets the 160-baud run (a good reply came: the ECM talks at 8192).
  void GoodReply() { pulse_run_ = long_pulses_ = short_pulses_ = 0; }
  // Forgets everything (a new port).
  void Clear() { *this = LineSigns(); }

  bool SlowStream() const { return slow_stream_; }
  // The most telling kind of chatter seen: kCcm or kFBody once one of their frames showed,
  // else kOther once any frame-like bytes (an F0 poll) came, else kNone.
  ChatterKind Chatter() const { return chatter_; }

  // Pulse bytes in a row, and of each kind among them, that make a 160-baud stream.
  static constexpr int kSlowRun = 40;
  static constexpr int kSlowEachKind = 8;

 private:
  int pulse_run_ = 0;
  int long_pulses_ = 0;
  int short_pulses_ = 0;
  bool slow_stream_ = false;
  ChatterKind chatter_ = ChatterKind::kNone;
  std::uint8_t last_[2] = {0, 0};  // the two bytes before this one, the older first
};

// True for a byte an 8192-baud port reads from a short 160-baud pulse: one or more high
// bits, then only zeros (0x80 .. 0xFE of that form; 0x80 and 0xC0 would be pulses nearly
// the whole byte long, and are left out).
bool ShortPulseByte(std::uint8_t byte);

}  // namespace gmecm::link
