/*
 * Tests each passing byte for a 160-baud stream and, separately, for other modules' frames; the
 * last two bytes are kept between calls, so bytes must be fed in line order.
 */
#include "link/line_signs.hpp"

namespace gmecm::link {

bool ShortPulseByte(std::uint8_t byte) {
  switch (byte) {
    case 0xE0:
    case 0xF0:
    case 0xF8:
    case 0xFC:
    case 0xFE:
      return true;
    default:
      return false;
  }
}

void LineSigns::Feed(std::uint8_t byte) {
  if (byte == 0x00 || ShortPulseByte(byte)) {
    ++pulse_run_;
    ++(byte == 0x00 ? long_pulses_ : short_pulses_);
    if (pulse_run_ >= kSlowRun && long_pulses_ >= kSlowEachKind && short_pulses_ >= kSlowEachKind)
      slow_stream_ = true;
  } else {
    // Any other byte restarts the count, but a slow_stream_ already set stays set.
    pulse_run_ = long_pulses_ = short_pulses_ = 0;
  }

  const std::uint8_t a = last_[0], b = last_[1];
  const bool ccm =
      (a == 0xF0 && b == 0x56 && byte == 0xF1) || (a == 0xF1 && b == 0x7A && byte == 0x01);
  const bool f_body = (b == 0x90 && byte == 0x5A) || (b == 0x0A && byte == 0x58);
  const bool poll = a == 0xF0 && b == 0x56;
  // The CCM test goes first because F0 56 F1 also passes the poll test.
  if (ccm) {
    chatter_ = ChatterKind::kCcm;
  } else if (f_body && chatter_ != ChatterKind::kCcm) {
    chatter_ = ChatterKind::kFBody;
  } else if (poll && chatter_ == ChatterKind::kNone) {
    chatter_ = ChatterKind::kOther;
  }
  last_[0] = b;
  last_[1] = byte;
}

}  // namespace gmecm::link
